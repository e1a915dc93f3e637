// What the routines below the screens (the closing lines, a failure's notice, the inactivity warning)
// send as the session's rendition has it: the screens' rendition table fills it in when the rendition
// is chosen, and a session starts with the RIPscrip one.
#pragma once

#include "session/door.h"

namespace tavolen {

struct ClosingRendition {
  // What clears the caller's screen before the closing lines and before the notice of a failure.
  void (*send_closing_opening)(Door& door);
  // The inactivity warning's two lines.
  void (*send_idle_warning)(Door& door);
};

// The RIPscrip caller's: the form feed line and the window reset, in one call each, CR LF as such (a
// failure may be trapped before the session's line end is set).
void send_rip_closing_opening(Door& door);

// The warning below the cursor's line, each of its lines ended: the RIPscrip caller's, and a text
// caller's away from a picture.
void send_idle_warning_below(Door& door);

// The two lines of the warning, as sent.
extern const Text idle_warning_first;
extern const Text idle_warning_second;

// The RIPscrip rendition's, which every session starts with.
extern const ClosingRendition rip_closing_rendition;

// The session's: the one set with its rendition, else RIPscrip's.
const ClosingRendition& closing_rendition_of(const Door& door);

}  // namespace tavolen
