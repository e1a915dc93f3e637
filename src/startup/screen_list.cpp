#include "startup/screen_list.h"

#include "session/text_rules.h"

namespace tavolen {

namespace {
constexpr std::size_t name_width = 13;
constexpr std::size_t description_column = 14;  // counted from 0: column 15
constexpr std::size_t description_width = 50;
}  // namespace

ScreenEntry screen_entry_from(const Text& line) {
  ScreenEntry entry;
  entry.file_name = trim_blanks(std::string_view(line).substr(0, name_width));
  if (line.size() > description_column) {
    entry.description = trim_blanks(std::string_view(line).substr(description_column, description_width));
  }
  if (entry.file_name.empty()) entry.file_name = no_screen_name;
  return entry;
}

// The entries go into the record as they are read, so that a short list leaves those it has (the gallery
// page shows them).
void read_screen_list(Door& door) {
  TextFileReader file = door.open_gallery_text_file(screen_list_file, LineEnds::first_line_end);
  for (int index = 1; index <= ScreenList::count; ++index) {
    door.step();
    door.screen_list[index] = screen_entry_from(file.read_line());
  }
  door.close_file(file);
}

}  // namespace tavolen
