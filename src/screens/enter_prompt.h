// The Enter prompt that ends the credits and every screen shown from the chooser.
#pragma once

#include "session/door.h"

namespace tavolen {

// Sends the Enter prompt of the session's rendition.
void send_enter_prompt(Door& door);

// Removes the screen's buttons and sends the "-=< Enter >=-" button, which sends CR when clicked.
void send_rip_enter_prompt(Door& door);

// Drops what the caller sent before, then waits until a fresh key is CR; every other key is ignored.
void wait_for_enter(Door& door);

}  // namespace tavolen
