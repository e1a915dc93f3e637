// A RIPscrip screen drawn pixel by pixel, close enough to a 1.54 terminal for tests that look at colours
// and for previews of screens as PNG pictures. Lines, rectangles, polygons, ovals, arcs, fills, the
// clipboard and buttons are drawn; text in the PC's 8x8 font and in Hershey stroke fonts standing in
// for the stroke fonts, each text fitted to the width and height that the font's metrics give it. A
// font that could not be read is drawn as one block per character.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/fonts.h"
#include "pictures/rip_checker.h"

namespace tavolen::rip {

// The lines of a screen file or of what the door sent, as a terminal takes them: a line ends at CR (an
// LF right after it belongs to that end) or at a lone LF, NUL bytes are dropped and a Ctrl-Z ends it.
std::vector<std::string> screen_lines(std::string_view bytes);

// The 16-colour screen of a RIPscrip terminal with its drawing state.
class Canvas {
 public:
  // A fresh screen that draws text with `fonts`, the fonts installed on this machine unless told.
  explicit Canvas(const FontSet& fonts = FontSet::installed());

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
  // The clipboard's width in pixels, 0 when it is empty.
  int clipboard_width() const { return clip_width_; }
  // The clipboard's height in pixels, 0 when it is empty.
  int clipboard_height() const { return clip_height_; }
  // The clipboard's colour numbers, row by row.
  const std::vector<std::uint8_t>& clipboard() const { return clip_; }
  // The colour numbers of the whole screen, row by row.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // The red, green and blue values of the 16 colour numbers through the current palette.
  std::array<std::array<std::uint8_t, 3>, 16> colours() const;

 private:
  // Clears the screen and restores the palette, the full-screen viewport and an empty clipboard.
  void reset();
  // Runs one parsed command.
  void execute(const Command& command);
  // Clears the viewport to colour 0.
  void erase_view();
  // Sets the viewport; all zeros switch drawing off.
  void set_viewport(const std::vector<int>& n);
  // Sets the fill pattern and fill colour.
  void set_fill(const std::array<std::uint8_t, 8>& pattern, int colour);
  // Sets the line pattern and thickness from RIP_LINE_STYLE's arguments.
  void set_line_style(const std::vector<int>& n);
  // Sets the font and its size for text and button labels.
  void set_font(int font, int size);
  // Moves the drawing position for RIP_TEXT.
  void move_to(int x, int y);
  // Sets one pixel to the drawing colour or XORs it, as the write mode says, inside the viewport.
  void put(int x, int y, int colour);
  // Sets one pixel to the fill pattern's colour there.
  void fill_put(int x, int y);
  // A line in the drawing colour, pattern and thickness.
  void line(int x0, int y0, int x1, int y1);
  // The outline of a rectangle.
  void rectangle(int x0, int y0, int x1, int y1);
  // A polygon or poly-line from a point count and points, filled or not, closed or not.
  void polygon(const std::vector<int>& numbers, bool filled, bool closed);
  // A filled ellipse with its outline in the drawing colour.
  void oval(int cx, int cy, int rx, int ry);
  // Fills the part of an ellipse that lies `sweep` degrees counter-clockwise from `start`.
  void fill_pie(int cx, int cy, int start, int sweep, int rx, int ry);
  // An elliptical arc counter-clockwise from `start` to `end` degrees, or a filled pie slice.
  void arc(int cx, int cy, int start, int end, int rx, int ry, bool pie);
  // A Bezier curve from RIP_BEZIER's arguments.
  void bezier(const std::vector<int>& n);
  // Fills from a point up to the border colour.
  void flood_fill(int x, int y, int border);
  // Fills a rectangle with the fill pattern, without a border.
  void bar(int x0, int y0, int x1, int y1);
  // Sets a rectangle of pixels to one colour, ignoring the write mode.
  void solid(int x0, int y0, int x1, int y1, int colour);
  // Copies a screen area to the clipboard; wrong-way corners are ignored.
  void copy(int x0, int y0, int x1, int y1);
  // Pastes the clipboard with its upper-left corner at x, y in one of the five paste modes.
  void paste(int x, int y, int mode);
  // Copies rows of the screen up or down (RIP_COPY_REGION).
  void copy_region(const std::vector<int>& n);
  // Draws a text in the current font and moves the drawing position behind it.
  void text(int x, int y, std::string_view s, int colour);
  // Draws a text as one block per character, where the font is missing.
  void block_text(int x, int y, std::string_view s, int colour);
  // Draws a text in the PC font, each pixel of a glyph a square of the font size.
  void bitmap_text(int x, int y, std::string_view s, int colour, const BitmapFont& font);
  // Draws a text in a stroke font, capitals from the metric's top to its baseline, squeezed or spaced
  // to the text's width.
  void stroke_text(int x, int y, std::string_view s, int colour, const StrokeFont& font);
  // The width of a text in the current font.
  int text_width(std::string_view s) const;
  // The height of a text from the top of its cell to the baseline.
  int text_height() const;
  // The colours of a bevel: its upper-left sides, its lower-right sides and its two other corners.
  struct Shades {
    int bright;
    int dark;
    int corner;
  };
  // A bevel `size` pixels wide around a box.
  void bevel(const Box& box, int size, Shades shades);
  // Draws a button's base image (plain, clipboard or icon place); nullopt when it draws none.
  std::optional<Box> button_image(const std::vector<int>& n);
  // Draws a button's special effects around its base image; returns how far its bevel grew it.
  int button_effects(const Box& box);
  // Draws a button's label where the style's orientation puts it.
  void button_label(const Box& box, int grow, const std::string& label);
  // Draws a button of the current button style.
  void draw_button(const std::vector<int>& n, const std::string& button_text);

  const FontSet* fonts_;                          // the fonts text is drawn with
  std::vector<std::uint8_t> pixels_;              // colour numbers, row by row
  std::array<int, 16> palette_{};                 // EGA value of each colour number
  int colour_ = 15;                               // drawing colour
  std::array<std::uint8_t, 8> fill_pattern_{};    // rows of the fill pattern
  int fill_colour_ = 15;                          // colour of the pattern's set bits
  int write_mode_ = 0;                            // 0 copy, 1 XOR
  unsigned line_pattern_ = 0xFFFF;                // 16-bit line style, first pixel in the top bit
  int thickness_ = 1;                             // line thickness, 1 or 3
  int font_ = 0;                                  // font number, 0 to 10
  int font_size_ = 1;                             // font size, 1 to 10
  int cursor_x_ = 0;                              // drawing position for RIP_TEXT
  int cursor_y_ = 0;                              // drawing position for RIP_TEXT
  Box viewport_{0, 0, kScreenWidth - 1, kScreenHeight - 1};  // where drawing shows
  std::vector<std::uint8_t> clip_;                // clipboard pixels, row by row
  int clip_width_ = 0;                            // clipboard width
  int clip_height_ = 0;                           // clipboard height
  std::vector<int> button_style_;                 // the last RIP_BUTTON_STYLE's arguments
};

}  // namespace tavolen::rip
