/*
 * Sends the screen clearing and inactivity warning for a RIPscrip caller, through a table of
 * function pointers.
 */
#include "session/closing_rendition.h"

namespace tavolen {

// The bright white set here carries into the second line, as neither resets it.
const Text idle_warning_first = "  \033[1;37mYou have another minute to execute a command, or";
const Text idle_warning_second = "  you will be returned to the BBS!";

void send_rip_closing_opening(Door& door) {
  door.send_to_caller("\f\r\n");
  door.send_to_caller("!|*\r\n");
}

void send_idle_warning_below(Door& door) {
  const Text& crlf = door.state.crlf;
  // Ends the cursor's line first, so the warning starts at a fresh one.
  door.send_to_caller(crlf);
  door.send_to_caller(idle_warning_first + crlf);
  door.send_to_caller(idle_warning_second + crlf);
}

const ClosingRendition rip_closing_rendition = {send_rip_closing_opening, send_idle_warning_below};

const ClosingRendition& closing_rendition_of(const Door& door) {
  // Null until a rendition is set, yet an early failure already needs these routines.
  return door.closing_rendition != nullptr ? *door.closing_rendition : rip_closing_rendition;
}

}  // namespace tavolen
