// The sysop's function keys, a lost carrier and a stop signal: the events that end a session at any step.
#pragma once

#include <string>

#include "session/door.h"

namespace tavolen {

// The 18 bytes F4 sends before it hangs up.
std::string line_noise();

// F1: tells the caller that the sysop returns them to the BBS, then does so.
[[noreturn]] void sysop_returns_caller(Door& door);
// F3: hangs up without a word.
[[noreturn]] void sysop_hangs_up(Door& door);
// F4: sends line noise, then hangs up.
[[noreturn]] void sysop_sends_noise(Door& door);
// The carrier is gone: one console line, the port closed, the program ended with status 0.
[[noreturn]] void carrier_lost(Door& door);
// A signal asked the door to stop: the port released and the program ended with 128 + the signal.
[[noreturn]] void stop_requested(Door& door);

// Binds the carrier-lost event, enables F1 to F4 and binds their handlers, in that order.
void arm_events(Door& door);

}  // namespace tavolen
