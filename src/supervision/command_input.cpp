#include "supervision/command_input.h"

#include <cmath>

#include "session/closing_rendition.h"
#include "session/text_rules.h"
#include "supervision/return_to_bbs.h"
#include "supervision/time_limit.h"

namespace tavolen {

namespace {

constexpr int warning_second = 120;
constexpr int timeout_after = 180;
constexpr int seconds_per_day = 86400;

void warn_idle_caller(Door& door) {
  door.set_colours(15);
  closing_rendition_of(door).send_idle_warning(door);
  door.print_line("  You have another minute to execute a command, or");
  door.print_line("  you will be returned to the BBS!");
}

[[noreturn]] void time_out_idle_caller(Door& door) {
  door.ending = "inactivity timeout";
  door.set_colours(21);
  door.clear_view_port();
  door.print_line();
  door.print_line("Caller Inactivity Timeout!");
  door.print_line();
  return_to_bbs(door);
}

// Sleeps until input arrives or the clock reaches the whole second after `now`, the reading that the
// idle seconds were counted from. The second to wake at comes from that reading: taken from a later
// one, which may already stand in the next second, the sleep would pass that second unseen. The time
// gone since `now` is taken off, and when the second has already begun there is no sleep at all.
void wait_for_next_second(Door& door, double now) {
  double left = std::floor(now) + 1 - now - seconds_between(now, door.clock());
  if (left > 0) door.wait_for_input(left);
}

}  // namespace

int idle_seconds_between(double activity_mark, double now) {
  int idle = static_cast<int>(std::trunc(now)) - static_cast<int>(std::trunc(activity_mark));
  return idle < 0 ? idle + seconds_per_day : idle;
}

void wait_for_command(Door& door) {
  door.command_key.clear();
  bool idle_warned = false;
  for (;;) {
    double now = door.clock();
    int idle_seconds = idle_seconds_between(door.state.activity_mark, now);
    if (idle_seconds == warning_second && !idle_warned) {
      warn_idle_caller(door);
      idle_warned = true;
      check_time_and_status(door);
    }
    if (idle_seconds > timeout_after) time_out_idle_caller(door);
    door.command_key = door.read_key();
    if (!door.command_key.empty() || door.caller_input_waiting()) break;
    wait_for_next_second(door, now);
  }
  check_time_and_status(door);
  if (door.caller_input_waiting()) door.command_key = Text(1, static_cast<char>(door.read_caller_byte()));
  door.command_key = upper_case(door.command_key);
}

}  // namespace tavolen
