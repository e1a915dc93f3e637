#include "supervision/return_to_bbs.h"

namespace tavolen {

namespace {

// The session's rendition's closing lines.
const ClosingLines& closing_lines_of(const Door& door) {
  return door.closings[static_cast<int>(door.state.rendition)];
}

// Each piece goes out in a send of its own, as the rendition's table lists them.
void send_pieces(Door& door, const std::vector<Text>& pieces) {
  for (const Text& piece : pieces) door.send_to_caller(piece);
}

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

void send_screen_reset(Door& door) { send_pieces(door, closing_lines_of(door).screen_reset); }

void return_to_bbs(Door& door) {
  send_screen_reset(door);
  door.set_colours(7);
  send_pieces(door, closing_lines_of(door).farewell);
  close_session(door, 0);
}

void close_session(Door& door, int status) {
  door.set_colours(7);
  if (!door.state.is_local) door.close_caller_port();
  door.end_program(status);
}

}  // namespace tavolen
