// A RIPscrip screen drawn pixel by pixel, close enough to a 1.54 terminal for tests that look at colours
// and for previews of screens as PNG pictures. Lines, rectangles, polygons, ovals, arcs, fills, the
// clipboard and buttons are drawn; text in the PC's 8x8 font and in Hershey stroke fonts standing in
// for the stroke fonts, each text fitted to the width and height that the font's metrics give it. A
// font that could not be read is drawn as one block per character.
//
// Every screen is drawn within a budget, so that no screen file can hold the viewer or the door: a line
// is drawn only as far as the door's longest line, and the work of one screen (bytes read, pixels
// looked at and set, fill steps, glyphs, pasted pixels) has a ceiling, after which the canvas draws
// nothing more and the picture is what was drawn until then. The canvas says when either happened.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/fonts.h"
#include "pictures/rip_checker.h"
#include "pictures/screen_lines.h"

namespace tavolen::rip {

// The most bytes of one line (or of one line joined from continued ones) that are drawn: the door's own
// longest line. The rest of a longer line is dropped.
inline constexpr std::size_t kLongestDrawnLine = kLongestScreenLine;

// The work one screen may cost, in steps of about a nanosecond each: a byte read, a pixel set or looked
// at, with more for what takes longer (a byte parsed, a command read however malformed, a pixel of a
// pie slice, which needs its angle). The most costly real screens take up to 60 million steps; a screen
// that spends all of it takes well under a second.
inline constexpr std::uint64_t kDrawingBudget = 400'000'000;

// The 16-colour screen of a RIPscrip terminal with its drawing state.
class Canvas {
 public:
  // A fresh screen that draws text with `fonts` (kept by reference: they outlive the canvas) and may
  // spend `budget` steps of work on what it is given.
  explicit Canvas(const FontSet& fonts, std::uint64_t budget = kDrawingBudget);

  // Runs the commands of one line (continuations already joined); a line not beginning "!|" is text
  // for the text window and leaves the screen alone, as does an unknown command.
  void run(std::string_view line);
  // Runs a sequence of lines, joining continued ones first.
  void run_lines(const std::vector<std::string>& lines);
  // Draws the next piece of a screen's bytes, read by a ScreenLineReader; holds at most one line of
  // kLongestDrawnLine bytes, so a file can be fed in pieces of any size, and every byte costs its step
  // where it stands, so that the pieces change nothing of the picture. Bytes after a Ctrl-Z are
  // ignored until finish().
  void draw(std::string_view bytes);
  // Ends the screen that draw() was given: runs its last line, even without a line end.
  void finish();
  // Draws a whole screen's bytes: draw() and finish().
  void draw_screen(std::string_view bytes);

  // Whether the budget ran out, so that the picture lacks what came after.
  bool budget_spent() const { return spent_; }
  // The steps of work spent so far.
  std::uint64_t work() const { return work_; }
  // How many lines were longer than kLongestDrawnLine and were drawn only as far as that.
  std::size_t lines_cut() const { return lines_cut_; }
  // One sentence saying where the budget ran out and which lines were cut; empty when neither happened.
  std::string budget_warning() const;
  // Gives the next screen a budget of its own; the picture and what was reported stay.
  void renew_budget();
  // Calls `pause` each time another `steps` of work are spent, so that the one drawing can look at
  // what happened meanwhile (a hang-up, a stop signal); `pause` may throw to end the drawing.
  void pause_every(std::uint64_t steps, std::function<void()> pause);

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
  // Takes `units` steps from the budget; false, and nothing drawn from now on, when they are not there.
  bool spend(std::uint64_t units);
  // Runs a joined line that the reader completed, noting where it was cut.
  void take_line(const ScreenLine& line);
  // Counts a line drawn only as far as kLongestDrawnLine, the file's line `number`.
  void note_cut(std::size_t number);
  // Calls the pause, when one is set, once its steps are spent.
  void pause_if_due();
  // Runs one line whose continuations are joined, drawn as far as kLongestDrawnLine.
  void run_joined(std::string_view line);
  // A fresh mark for "this pixel was already done" in marks_.
  std::uint32_t new_mark();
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
  // Whether a pixel lies inside the viewport (and so on the screen).
  bool in_view(int x, int y) const {
    return x >= viewport_.x0 && x <= viewport_.x1 && y >= viewport_.y0 && y <= viewport_.y1;
  }
  // Sets one pixel to the drawing colour or XORs it, as the write mode says, inside the viewport.
  void put(int x, int y, int colour);
  // Sets one pixel to the fill pattern's colour there.
  void fill_put(int x, int y);
  // A line in the drawing colour, pattern and thickness.
  void line(int x0, int y0, int x1, int y1);
  // The viewport's part of a rectangle, empty (x0 > x1) when they do not meet.
  Box clipped(int x0, int y0, int x1, int y1) const;
  // Sets the pixels x0 to x1 of row y to the fill pattern; they lie inside the viewport.
  void fill_row(int y, int x0, int x1);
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
  // Draws the pixels of a stroke from one point to another that `mark` has not yet drawn.
  void stroke_line(int x0, int y0, int x1, int y1, int colour, std::uint32_t mark);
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

  std::uint64_t budget_;                          // the steps the current screen may spend
  std::uint64_t work_ = 0;                        // the steps spent on it
  bool spent_ = false;                            // the budget ran out: nothing more is drawn
  std::size_t spent_at_ = 0;                      // the line where it ran out
  std::size_t lines_cut_ = 0;                     // lines drawn only as far as kLongestDrawnLine
  std::size_t first_cut_ = 0;                     // the first of them
  std::size_t line_number_ = 0;                   // the line being run or read, counted from 1
  ScreenLineReader reader_;                       // the lines of what draw() is given
  bool screen_ended_ = false;                     // a Ctrl-Z came: the rest waits for finish()
  std::function<void()> pause_;                   // called every pause_steps_ of work, when set
  std::uint64_t pause_steps_ = 0;                 // how often
  std::uint64_t next_pause_ = 0;                  // the work at which it is next called
  std::vector<std::uint32_t> marks_;              // per pixel, the mark of the fill or text that did it
  std::uint32_t mark_ = 0;                        // the last mark handed out
};

}  // namespace tavolen::rip
