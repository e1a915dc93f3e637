/*
 * Shows notices on the caller's line and the console together, and ends sessions by one route.
 * return_to_bbs resets the caller's screen and sends the farewell; close_session then restores the
 * console colour, releases the port and ends the program. The farewell has to go out first,
 * because close_session shuts the port it travels through.
 */
#include "supervision/return_to_bbs.h"

#include "session/closing_rendition.h"

namespace tavolen {

namespace {

const Text closing_banner = "\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m";

// One blank line: three blanks on the console, an empty line to the caller.
void notice_blank_line(Door& door, const Text& line_end) {
  door.print_line("   ");
  door.send_to_caller(line_end);
}

}  // namespace

void show_notice(Door& door, const Text& text, const NoticeLayout& layout) {
  const Text line_end = "\r\n";
  for (int count = 0; count < layout.blank_lines_before; ++count) notice_blank_line(door, line_end);
  if (layout.ends_line) {
    door.send_to_caller(text + line_end);
    door.print_line(text);
  } else {
    door.send_to_caller(text);
    door.print(text);
  }
  for (int count = 0; count < layout.blank_lines_after; ++count) notice_blank_line(door, line_end);
}

void send_screen_reset(Door& door) { closing_rendition_of(door).send_closing_opening(door); }

void return_to_bbs(Door& door) {
  const Text& crlf = door.state.crlf;
  send_screen_reset(door);
  door.set_colours(7);
  door.send_to_caller(closing_banner + crlf);
  door.send_to_caller(crlf);
  close_session(door, 0);
}

void close_session(Door& door, int status) {
  door.set_colours(7);
  // A local session has no caller's port to release.
  if (!door.state.is_local) door.close_caller_port();
  door.end_program(status);
}

}  // namespace tavolen
