// The one key wait of the door, with its inactivity warning and timeout.
#pragma once

#include "session/door.h"

namespace tavolen {

// Whole idle seconds between two clock readings, each cut to whole seconds first; a wait that runs
// past midnight counts on.
int idle_seconds_between(double activity_mark, double now);

// Waits for a key from the caller or the local keyboard and leaves it, upper-cased, in command_key
// (the caller's byte wins over a local key). Warns the caller at 120 idle seconds and returns the
// caller to the BBS after more than 180; the time limit may end the session too.
void wait_for_command(Door& door);

}  // namespace tavolen
