// The caller's window as its terminal tells it: a plain record that the session keeps and the pictures
// are laid out for.
#pragma once

namespace tavolen {

// The caller's window: its text area in cells and the size of one cell in pixels.
struct TerminalWindow {
  int columns = 80;
  int rows = 24;
  int cell_width = 6;
  int cell_height = 13;
  // The text area in pixels as the terminal reported it; 0 when it did not (then cells times cell size).
  int area_width = 0;
  int area_height = 0;
  // The largest sixel image the terminal takes; 0 when it did not say.
  int largest_sixel_width = 0;
  int largest_sixel_height = 0;
  bool operator==(const TerminalWindow&) const = default;
};

}  // namespace tavolen
