/*
 * Works out from the clock how long the caller may stay, then either ends the session or repaints
 * the console's first and last rows. check_time_and_status stores minutes_left and clock_text in
 * the session state before it calls the drawing helpers, which read them from there. Each helper
 * narrows the view port to its own row, so that clearing spares the rest of the screen.
 */
#include "supervision/time_limit.h"

#include "session/text_rules.h"
#include "supervision/return_to_bbs.h"

namespace tavolen {

namespace {

constexpr int status_foreground = 15;
constexpr int status_background = 3;

void draw_top_line(Door& door) {
  const SessionState& state = door.state;
  door.set_view_port(1, 1);
  door.set_colours(status_foreground, status_background);
  door.clear_view_port();
  door.tab_to(2);
  door.print(state.program_title + state.version_text);
  if (state.dv_version > 0) {
    door.tab_to(57);
    door.print("  DV ");
    door.print_template(state.dv_version);
  }
  door.tab_to(66);
  door.print("   " + state.clock_text);
  door.set_colours(15, 0);
}

void draw_bottom_line(Door& door) {
  const SessionState& state = door.state;
  door.set_view_port(25, 25);
  door.set_colours(status_foreground, status_background);
  door.clear_view_port();
  door.tab_to(2);
  door.print("Caller: " + state.caller_name);
  door.tab_to(38);
  door.print("  Security:");
  door.print_number(state.security_level);
  door.tab_to(55);
  door.print("  Baud: " + state.baud_text);
  door.tab_to(69);
  door.print("  TL:");
  door.print_number(state.minutes_left);
  door.set_colours(15, 0);
}

}  // namespace

Text clock_text_for(const Text& time_text) {
  int hour = static_cast<int>(read_number(time_text.substr(0, time_text.find(':'))));
  // Chosen before the hour is folded: "00:05:00" gives " 12:05 a.m." and "13:05:00" gives " 1:05
  // p.m.". The minutes are characters 2 to 4, so the hour needs two digits.
  const char* suffix = hour < 12 ? " a.m." : " p.m.";
  if (hour > 12) hour -= 12;
  if (hour == 0) hour = 12;
  return Text(" ").append(std::to_string(hour)).append(time_text, 2, 3).append(suffix);
}

void check_time_and_status(Door& door) {
  SessionState& state = door.state;
  double now = door.clock();
  std::int16_t minutes_used = to_int16(seconds_between(state.start_time, now) / 60);
  state.minutes_left = to_int16(static_cast<double>(state.minutes_allowed) - minutes_used);
  if (state.minutes_left <= 1) {
    door.ending = "time used up";
    show_notice(door, "Sorry, Your Time Has Expired", {.blank_lines_before = 2, .blank_lines_after = 1});
    return_to_bbs(door);
  }
  state.clock_text = clock_text_for(door.time_text());
  // Saved before the drawing, which moves the cursor.
  int row = door.cursor_row();
  int column = door.cursor_column();
  draw_top_line(door);
  draw_bottom_line(door);
  door.set_view_port(2, 24);
  door.move_cursor(row, column, false);
}

}  // namespace tavolen
