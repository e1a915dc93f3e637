/*
 * Ends the session in answer to an event. Each handler sends or prints its last words, if it has
 * any, and leaves through return_to_bbs or close_session, so none goes back to the code it
 * interrupted.
 */
#include "supervision/sysop_keys.h"

#include <array>

#include "supervision/return_to_bbs.h"

namespace tavolen {

std::string line_noise() {
  static constexpr std::array<unsigned char, 18> bytes = {251, 168, 101, 237, 80,  21,  9,   141, 144,
                                                          168, 141, 80,  173, 168, 80,  21,  144, 168};
  return std::string(bytes.begin(), bytes.end());
}

void sysop_returns_caller(Door& door) {
  show_notice(door, " The Sysop is returning you to the BBS", {.blank_lines_before = 2});
  return_to_bbs(door);
}

void sysop_hangs_up(Door& door) {
  door.drop_dtr();
  close_session(door, 0);
}

void sysop_sends_noise(Door& door) {
  // The bytes go out before drop_dtr, which hangs up the line that carries them; no line end
  // follows them.
  show_notice(door, line_noise(), {.ends_line = false});
  door.drop_dtr();
  close_session(door, 0);
}

void carrier_lost(Door& door) {
  door.print_line(" Carrier Lost, Returning To BBS.");
  close_session(door, 0);
}

void stop_requested(Door& door) {
  door.print_line(" Stopped by signal " + std::to_string(door.stop_signal) + ", returning to BBS.");
  // Signal 15 gives status 143, as shells report a program ended by a signal.
  close_session(door, 128 + door.stop_signal);
}

void arm_events(Door& door) {
  door.bind(Event::carrier_lost, carrier_lost);
  door.enable_function_keys();
  door.bind(Event::f1, sysop_returns_caller);
  door.bind(Event::f2, return_to_bbs);
  door.bind(Event::f3, sysop_hangs_up);
  door.bind(Event::f4, sysop_sends_noise);
}

}  // namespace tavolen
