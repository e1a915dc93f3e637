// A chosen screen file drawn by the door and sent as one picture, for a terminal without RIPscrip.
#pragma once

#include <string_view>

#include "pictures/rip_canvas.h"
#include "session/door.h"

namespace tavolen {

// Feeds a screen file's bytes to a canvas line by line as they are read, the way a terminal cuts them:
// a line ends at CR (an LF right after it belongs to that end) or at a lone LF, and a line ending in a
// backslash goes on in the next. A line longer than a bound is cut there, so that no file costs more
// than the bound in memory.
class CanvasFeeder {
 public:
  explicit CanvasFeeder(rip::Canvas& canvas) : canvas_(canvas) {}
  // Takes the next bytes of the file; `line_ended` says that a line end of the file follows them.
  void take(std::string_view bytes, bool line_ended);
  // Runs what is left of the last line.
  void finish();

 private:
  void end_line();

  rip::Canvas& canvas_;
  std::string line_;
  bool continuing_ = false;
};

// The longest line, continuations joined, that the canvas is given; the rest of it is dropped.
constexpr std::size_t longest_picture_line = 1 << 20;

// Draws the screen file `file_name` of the gallery and sends it as the session's picture form, from the
// top left of the screen that the opening cleared; the cursor ends where the Enter prompt goes.
void send_screen_picture(Door& door, const Text& file_name);

}  // namespace tavolen
