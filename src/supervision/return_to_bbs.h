// Every orderly way out of a session, and the notices shown to the caller and the sysop at once.
#pragma once

#include <cstdint>

#include "session/door.h"

namespace tavolen {

// Sends `text` to the caller and writes it on the console, with blank lines before and after; an
// `end_line` of 1 ends the text with a line end, any other value leaves it open.
void show_notice(Door& door, const Text& text, std::int16_t lines_before, std::int16_t lines_after,
                 std::int16_t end_line);

// Sends the closing lines (the rendition's closing opening: form feed and window reset for a RIPscrip
// caller, the screen cleared to black for another; then the banner) and ends the program through
// close_and_exit.
[[noreturn]] void return_to_bbs(Door& door);

// Closes every file, sets the console colour back to 7, releases the port of a remote session and ends
// the program with status 0.
[[noreturn]] void close_and_exit(Door& door);

}  // namespace tavolen
