// The one trap for every run-time failure, and the fatal error log "KORVENDA.ERR".
#pragma once

#include "platform/failure.h"
#include "session/door.h"

namespace tavolen {

// What the trap shows and logs for one failure number.
struct FailureMessage {
  const char* text;
  bool advice;
  bool beep_before;  // else the beep comes after the lines
};

// The row of the message table for `failure_number`; numbers without a row get the unexpected one.
const FailureMessage& failure_message(int failure_number);

// The entry appended to the fatal error log: record line, message line, advice line where the row
// has one, and an empty line, each ended by CR LF.
Text error_log_entry(int failure_number, const Text& clock_text, const Text& date_line);

// The console line that names what failed as the door looked for it on Linux and the system's reason
// ("Looked for /srv/bbs/node1/DOOR.SYS: No such file or directory"); empty when neither is known.
Text failure_detail_line(const RuntimeFailure& failure);

// Clears the caller's screen, logs the failure, shows its message, its detail line and a notice, and
// ends the program with status 0; a failure inside the trap itself ends it at once with status 255.
[[noreturn]] void error_trap(Door& door, const RuntimeFailure& failure);
// The same for a failure known by its number alone.
[[noreturn]] void error_trap(Door& door, int failure_number);

}  // namespace tavolen
