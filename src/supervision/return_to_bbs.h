// Every way out of a session ends in the one closing routine here; and the notices shown to the caller
// and the sysop at once.
#pragma once

#include <cstdint>

#include "session/door.h"

namespace tavolen {

// Sends `text` to the caller and writes it on the console, with blank lines before and after; an
// `end_line` of 1 ends the text with a line end, any other value leaves it open.
void show_notice(Door& door, const Text& text, std::int16_t lines_before, std::int16_t lines_after,
                 std::int16_t end_line);

// Clears the caller's screen as the session's rendition does (for RIPscrip the window reset too, which
// a terminal without it would show as text).
void send_screen_reset(Door& door);

// Sends the closing lines (the screen reset, then the farewell banner) and ends the program through
// close_session with status 0.
[[noreturn]] void return_to_bbs(Door& door);

// The closing routine: sets the console colour back to 7, releases the port of a remote session and
// ends the program with `status`.
[[noreturn]] void close_session(Door& door, int status);

}  // namespace tavolen
