// The credits for the artist who drew the door's graphics.
#pragma once

#include <vector>

#include "screens/screen_flow.h"

namespace tavolen {

// The credits body from its second form feed to its last credits line, without CR LF.
std::vector<Text> credits_lines_sent();

// Sends the credits and the Enter prompt, waits for Enter and hands back to the main menu.
Screen credits_screen(Door& door);

}  // namespace tavolen
