// The door's home screen: S shows the chooser, R the credits, Q returns to the BBS.
#pragma once

#include <vector>

#include "screens/screen_flow.h"

namespace tavolen {

// The lines of the main menu from its second form feed to its two closing empty lines, without CR LF.
std::vector<Text> main_menu_lines();

// Sends the main menu in full and waits for S, Q or R; returns the screen that comes next.
Screen main_menu(Door& door);

}  // namespace tavolen
