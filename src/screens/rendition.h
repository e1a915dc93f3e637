// The two renditions of the door's screens: RIPscrip, and ANSI text with pictures for a terminal
// without it. The screen routines run the same flow for both and send through the session's rendition.
#pragma once

#include "session/closing_rendition.h"
#include "session/door.h"

namespace tavolen {

struct ScreenRendition {
  // What starts every screen and the display of a chosen one: the form feed line and the window reset,
  // or the cleared text screen.
  void (*send_opening)(Door& door);
  // The main menu behind its opening.
  void (*send_main_menu)(Door& door);
  // The chooser behind its opening, with the session's screen list.
  void (*send_chooser)(Door& door);
  // The credits behind their opening, up to the last credits line.
  void (*send_credits)(Door& door);
  // The Enter prompt behind the credits and behind a chosen screen.
  void (*send_enter_prompt)(Door& door);
  // The chosen screen file: its lines as stored, or the picture the door draws of it.
  void (*send_screen)(Door& door, const Text& file_name);
  // What the layers below send for this rendition: before the closing lines and a failure's notice the
  // form feed line and the window reset, or the text screen cleared to black with light grey in force
  // (a terminal's own background may be white, on which a form feed clears nothing); the inactivity
  // warning below the cursor's line, or over a picture on the two rows above its Enter prompt, which
  // nothing then scrolls away.
  ClosingRendition closing;
};

// The rendition that the session uses.
const ScreenRendition& rendition_of(const Door& door);

// Sets the session's rendition, and with it what the closing lines and the warning send.
void set_rendition(Door& door, Rendition rendition);

}  // namespace tavolen
