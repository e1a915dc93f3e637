// Where a picture goes on the caller's window and how large it is drawn: the window as the terminal
// told it (or the default one), the picture's size in pixels for sixel and kitty's graphics, its size
// in character cells for block art, and the row of the Enter prompt below it.
#pragma once

#include "platform/terminal_window.h"

namespace tavolen::rip {

using tavolen::TerminalWindow;

// The window assumed when the terminal tells nothing: xterm's default, 80 by 24 cells of 6 by 13
// pixels, the smallest window of a sixel terminal in common use.
inline constexpr TerminalWindow kDefaultWindow{};

// A picture's place: the top left cell (counted from 1), its size, and the Enter prompt's row.
struct PicturePlace {
  int row = 1;
  int column = 1;
  int width = 0;   // pixels for a graphics picture, cells for block art
  int height = 0;  // pixels for a graphics picture, cells for block art
  int prompt_row = 0;
  bool operator==(const PicturePlace&) const = default;
};

// Whether the window's text area is a PC video mode that a RIPscrip terminal shows on the whole of a
// 4:3 screen (640 by 350, EGA's, or 640 by 400): its pixels are then not square, and a picture takes
// the mode's own proportions to look 4:3.
bool stretched_to_four_by_three(const TerminalWindow& window);

// The graphics picture (sixel or kitty's) for `window`: the largest that looks 4:3 on the caller's
// screen and fits the rows above the last one, its height a whole number of sixel bands (6 pixels), at
// most twice the screen's own size; centred across the window, from the top row, the prompt on the row
// after the rows it covers. `sixel` keeps it within the largest sixel the terminal reported.
PicturePlace graphics_place(const TerminalWindow& window, bool sixel);

// The block art for `window`: as many cells as the graphics picture's pixels would cover, so that it
// has the same shape, centred across the window, the prompt on the row after it.
PicturePlace block_art_place(const TerminalWindow& window);

}  // namespace tavolen::rip
