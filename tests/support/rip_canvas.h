// A RIPscrip screen drawn pixel by pixel, close enough to a 1.54 terminal for tests that look at colours
// and for previews of screens as PNG pictures. Lines, rectangles, polygons, ovals, arcs, fills, the
// clipboard and buttons are drawn; text is drawn as one block per character at the font's size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rip_checker.h"

namespace tavolen::rip {

// The 16-colour screen of a RIPscrip terminal with its drawing state.
class Canvas {
 public:
  Canvas();

  // Runs the commands of one line (continuations already joined); a line not beginning "!|" is text
  // for the text window and leaves the screen alone, as does an unknown command.
  void run(std::string_view line);
  // Runs a sequence of lines, joining continued ones first.
  void run_lines(const std::vector<std::string>& lines);

  // The colour number (0 to 15) at a pixel.
  int pixel(int x, int y) const;
  // The red, green and blue values at a pixel through the current palette.
  std::array<std::uint8_t, 3> rgb(int x, int y) const;
  // The colour numbers of a screen area, row by row; empty when the area leaves the screen.
  std::vector<std::uint8_t> area(const Box& box) const;
  // The screen area that the clipboard was copied from, or a box of size 0 when it is empty.
  int clipboard_width() const { return clip_width_; }
  // The clipboard's height in pixels, 0 when it is empty.
  int clipboard_height() const { return clip_height_; }
  // The clipboard's colour numbers, row by row.
  const std::vector<std::uint8_t>& clipboard() const { return clip_; }
  // The screen as the bytes of a PNG file.
  std::string png() const;

 private:
  void reset();
  void execute(const Command& c);
  void set_colours(const Command& c);
  void draw_shapes(const Command& c);
  void draw_curves(const Command& c);
  void use_clipboard(const Command& c);
  void draw_button(const Command& c);
  void draw_text(const Command& c);

  void put(int x, int y, int colour);
  void fill_put(int x, int y);
  void line(int x0, int y0, int x1, int y1);
  void rectangle(int x0, int y0, int x1, int y1);
  void polygon(const std::vector<int>& numbers, bool filled, bool closed);
  void oval(int cx, int cy, int rx, int ry, bool filled);
  void arc(int cx, int cy, int start, int end, int rx, int ry, bool pie);
  void bezier(const std::vector<int>& n);
  void flood_fill(int x, int y, int border);
  void bar(int x0, int y0, int x1, int y1);
  void solid(int x0, int y0, int x1, int y1, int colour);
  void copy(int x0, int y0, int x1, int y1);
  void paste(int x, int y, int mode);
  void copy_region(const Command& c);
  void text(int x, int y, std::string_view s, int colour);
  int text_width(std::string_view s) const;
  int text_height() const;
  void bevel(int x0, int y0, int x1, int y1, int size, int bright, int dark, int corner);

  std::vector<std::uint8_t> pixels_;
  std::array<int, 16> palette_{};
  int colour_ = 15;
  std::array<std::uint8_t, 8> fill_pattern_{};
  int fill_colour_ = 15;
  int write_mode_ = 0;
  unsigned line_pattern_ = 0xFFFF;
  int thickness_ = 1;
  int font_ = 0;
  int font_size_ = 1;
  int cursor_x_ = 0;
  int cursor_y_ = 0;
  Box viewport_{0, 0, kScreenWidth - 1, kScreenHeight - 1};
  std::vector<std::uint8_t> clip_;
  int clip_width_ = 0;
  int clip_height_ = 0;
  std::vector<int> button_style_;
};

}  // namespace tavolen::rip
