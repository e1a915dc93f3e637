/*
 * Asks a remote terminal whether it speaks RIPscrip and keeps the result in the session state.
 * After the query, each pass waits for input, drains it as one burst and joins it to the answer if
 * it passes the filter. A matching start or the closed window ends the loop.
 */
#include "screens/rip_capability_test.h"

#include <cmath>

namespace tavolen {

namespace {

constexpr double answer_window = 2;  // whole seconds

// Waits until the caller has sent something or the window has closed; true when it has closed.
bool wait_for_answer(Door& door, double test_start) {
  for (;;) {
    double elapsed = seconds_between(test_start, door.clock());
    if (std::trunc(elapsed) >= answer_window) return true;
    if (door.caller_input_waiting()) return false;
    door.wait_for_input(answer_window - elapsed);
  }
}

Text read_burst(Door& door) {
  Text burst;
  while (door.caller_input_waiting()) burst.push_back(static_cast<char>(door.read_caller_byte()));
  return burst;
}

}  // namespace

bool burst_accepted(std::string_view burst) {
  auto as_unsigned = [](std::string_view text) {
    return std::basic_string_view<unsigned char>(reinterpret_cast<const unsigned char*>(text.data()),
                                                 text.size());
  };
  static const unsigned char low[] = {31};
  static const unsigned char high[] = {145};
  auto text = as_unsigned(burst);
  // R (82) passes and CR (13) fails; an empty burst sorts below code 31 and fails too.
  return text > std::basic_string_view<unsigned char>(low, 1) &&
         text < std::basic_string_view<unsigned char>(high, 1);
}

void rip_capability_test(Door& door) {
  SessionState& state = door.state;
  state.rip_capable = false;
  double test_start = door.clock();
  if (state.baud_text == "Local") return;
  door.print_line("Testing for RIP...");
  door.print_line();
  door.discard_caller_input();
  door.send_to_caller("\033[!" + state.crlf);
  Text answer;
  for (;;) {
    // Bytes waiting when the window closes are still read and judged once.
    bool window_closed = wait_for_answer(door, test_start);
    Text burst = read_burst(door);
    if (burst_accepted(burst)) answer += burst;
    // RIPS and CRIP in two bursts match once joined.
    if (answer.compare(0, 8, "RIPSCRIP") == 0) {
      state.rip_capable = true;
      return;
    }
    if (window_closed) return;
  }
}

}  // namespace tavolen
