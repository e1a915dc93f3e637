// The door's configuration file: its first line names the drop file's directory.
#pragma once

#include "session/door.h"

namespace tavolen {

// The drop-file directory that an open configuration file names: its first line, trimmed and ending in a
// backslash, the case kept as written; a second line must follow (62 when it does not).
Text drop_file_dir_from(TextFileReader& file);

// Reads the configuration file named by the command-line text and returns the drop-file directory,
// trimmed, upper-cased and ending in a backslash. A file that is missing or has fewer than two lines
// raises its failure (53, 76, 62, ...).
Text read_config_file(Door& door, const Text& command_line_text);

// As read_config_file, with the case of the sysop's writing kept in the name looked for and in the
// directory returned: on a file system that tells case apart, a name that exists exactly as written
// is the one used, even where the door upper-cases it.
Text read_config_file_as_written(Door& door, const Text& command_line_as_written);

}  // namespace tavolen
