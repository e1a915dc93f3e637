/*
 * Gets the drop file's directory from the configuration file; both functions that take a name
 * share one path through the door and differ only in the result's case.
 */
#include "startup/config_file.h"

#include "session/text_rules.h"

namespace tavolen {

Text drop_file_dir_from(TextFileReader& file) {
  Text first_line = file.read_line();
  file.read_line();  // the second line must be there, though nothing in it is used
  Text directory = trim_blanks(first_line);
  // The empty test comes first because back() needs a character; "C:\BBS" becomes "C:\BBS\", an
  // empty line "\".
  if (directory.empty() || directory.back() != '\\') directory.push_back('\\');
  return directory;
}

Text read_config_file_as_written(Door& door, const Text& command_line_as_written) {
  TextFileReader file = door.open_text_file(trim_blanks(command_line_as_written), LineEnds::first_line_end);
  Text directory = drop_file_dir_from(file);
  door.close_file(file);
  return directory;
}

Text read_config_file(Door& door, const Text& command_line_text) {
  return upper_case(read_config_file_as_written(door, command_line_text));
}

}  // namespace tavolen
