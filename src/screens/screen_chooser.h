// The chooser of twenty screens, A to T, and the display of the chosen screen file.
#pragma once

#include <vector>

#include "screens/screen_flow.h"

namespace tavolen {

// The chooser's lines from its second form feed to its end of scene, without CR LF, with the
// descriptions of `screens` as button labels.
std::vector<Text> chooser_lines(const ScreenList& screens);

// Gives every empty description its file name, sends the chooser and waits for A to T or X.
Screen screen_chooser(Door& door);

// Sends the screen file line by line as it is read, each line with CR LF, up to its first Ctrl-Z.
void send_screen_file(Door& door, const Text& file_name);

// Sends the chosen entry's screen file (its lines, or its picture) and the Enter prompt, and waits for Enter; X goes
// back to the main menu, and a missing file straight back to the chooser.
Screen show_chosen_screen(Door& door);

}  // namespace tavolen
