// The screen list "FILELIST.DAT": the twenty screens on offer and their descriptions.
#pragma once

#include "session/door.h"

namespace tavolen {

// The name of the screen list in the gallery directory.
inline constexpr const char* screen_list_file = "FILELIST.DAT";

// One screen-list line cut into its columns: the name (1 to 13) and the description (15 to 64), both
// trimmed; a blank name becomes "No Screen Here Yet".
ScreenEntry screen_entry_from(const Text& line);

// Reads the first 20 lines of "FILELIST.DAT" into the door's ScreenList; a missing file raises 53, a
// short one 62.
void read_screen_list(Door& door);

}  // namespace tavolen
