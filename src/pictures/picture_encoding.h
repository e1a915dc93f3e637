// The renderer's 640 by 350 picture for a terminal without RIPscrip: as sixel graphics, or as ANSI
// block art of 80 by 24 character cells.
#pragma once

#include <string>

#include "pictures/rip_canvas.h"

namespace tavolen::rip {

// The character set that block art is written in: the PC's for ANSI-BBS terminals, UTF-8 for others.
enum class BlockCharset { cp437, utf8 };

// The canvas's screen as one sixel image at its own size (640 by 350) in the 16 colours of its palette,
// from the DCS that opens it to the ST that closes it. The sender clears the screen and homes the cursor
// first; the terminal draws the picture from there.
std::string sixel_picture(const Canvas& canvas);

// The canvas's screen as ANSI block art that fills 80 by 24 cells in the 16 ANSI colours, drawn with
// half-block and shade characters. The sender clears the screen and homes the cursor first; rows are
// separated by CR LF, the last row has no line end (so that the screen does not scroll), and the art
// ends with the colours reset (SGR 0).
std::string block_art(const Canvas& canvas, BlockCharset charset);

}  // namespace tavolen::rip
