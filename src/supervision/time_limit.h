// The caller's time limit and the two status lines of the console.
#pragma once

#include "session/door.h"

namespace tavolen {

// The 12-hour clock text of the top status line (" 9:05 a.m.") for a time text "HH:MM:SS".
Text clock_text_for(const Text& time_text);

// Works out the minutes left; with one or less shows the expiry notice and returns the caller to the
// BBS; otherwise redraws both status lines and puts the cursor back where it was, hidden.
void check_time_and_status(Door& door);

}  // namespace tavolen
