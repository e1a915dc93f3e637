// The BBS's DOOR.SYS drop file and the date line of the error log.
#pragma once

#include <functional>

#include "session/door.h"

namespace tavolen {

// The first 35 lines of an open DOOR.SYS, exactly as they stand; `before_each_line` (if any) runs before
// each line is read. A short file raises 62.
DropFileLines drop_file_lines_from(TextFileReader& file, const std::function<void()>& before_each_line = {});

// Reads the first 35 lines of DOOR.SYS in `drop_file_dir` into the door's DropFileLines, exactly as
// they stand; a missing file raises 53 (76 for a missing directory), a short one 62.
void read_drop_file(Door& door, const Text& drop_file_dir);

// Today's date as "December 25th, 1995", from a date text "MM-DD-YYYY".
Text date_line_for(const Text& date_text);

// Sets the session's date line from the system date.
void make_date_line(Door& door);

}  // namespace tavolen
