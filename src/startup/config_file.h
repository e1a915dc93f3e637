// The door's configuration file: its first line names the drop file's directory.
#pragma once

#include "session/door.h"

namespace tavolen {

// Reads the configuration file named by the command-line text and returns the drop-file directory,
// trimmed, upper-cased and ending in a backslash. A file that is missing or has fewer than two lines
// raises its failure (53, 76, 62, ...).
Text read_config_file(Door& door, const Text& command_line_text);

}  // namespace tavolen
