// Every way out of a session ends in the one closing routine here; and the notices shown to the caller
// and the sysop at once.
#pragma once

#include "session/door.h"

namespace tavolen {

// Where a notice stands: the blank lines around it, and whether a line end follows its text.
struct NoticeLayout {
  int blank_lines_before = 0;
  int blank_lines_after = 0;
  bool ends_line = true;
};

// Sends `text` to the caller and writes it on the console, laid out as `layout` says.
void show_notice(Door& door, const Text& text, const NoticeLayout& layout);

// Clears the caller's screen as the session's rendition does: the form feed line and the window reset
// for a RIPscrip caller, the screen cleared to black for another (who would see the reset as text).
void send_screen_reset(Door& door);

// Sends the closing lines (the screen reset, then the farewell banner) and ends the program through
// close_session with status 0.
[[noreturn]] void return_to_bbs(Door& door);

// The closing routine that every way out ends in (the return, the sysop's keys, a lost carrier, a stop
// signal, the error trap): sets the console colour back to 7, releases the port of a remote session and
// ends the program with `status`.
[[noreturn]] void close_session(Door& door, int status);

}  // namespace tavolen
