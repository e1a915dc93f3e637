#include "startup/config_file.h"

#include "session/text_rules.h"

namespace tavolen {

Text read_config_file(Door& door, const Text& command_line_text) {
  Text file_name = upper_case(trim_blanks(command_line_text));
  TextFileReader file = door.open_text_file(file_name, LineEnds::lf_when_no_cr);
  Text first_line = file.read_line();
  file.read_line();  // the second line must be there, though nothing in it is used
  door.close_all_files();
  Text directory = upper_case(trim_blanks(first_line));
  if (directory.empty() || directory.back() != '\\') directory.push_back('\\');
  return directory;
}

}  // namespace tavolen
