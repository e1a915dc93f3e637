// A drawn screen sent to a terminal without RIPscrip in the session's picture form, sized and placed
// for the caller's window.
#pragma once

#include <string>

#include "pictures/picture_layout.h"
#include "pictures/rip_canvas.h"
#include "session/door.h"

namespace tavolen {

// The bytes of `canvas` as `form` for `window`, from a cleared screen: the picture placed by a cursor
// position of its own (block art: each row by its own), then the cursor put at the start of the row
// below it, where the Enter prompt goes. `prompt_row` is set to that row.
std::string picture_bytes(const rip::Canvas& canvas, PictureForm form, TextCharset charset,
                          const rip::TerminalWindow& window, int& prompt_row);

// Sends `canvas` as the session's picture and keeps the Enter prompt's row in the session.
void send_drawn_picture(Door& door, const rip::Canvas& canvas);

}  // namespace tavolen
