// The screen-list columns alone: any line cuts into the name of columns 1 to 13 and the description of
// columns 15 to 64, both without blanks at their ends, a blank name taking the stand-in; and the reader
// of FILELIST.DAT over any bytes fills the twenty entries from its first twenty lines or raises 62.
#include "fuzz_support.h"
#include "startup/screen_list.h"

namespace tavolen::fuzz {
namespace {

// The bytes of `line` from column `first` (counted from 1) on, at most `count`, blanks at both ends
// removed by walking in from each end.
std::string field(const std::string& line, std::size_t first, std::size_t count) {
  std::size_t begin = first - 1;
  std::size_t end = std::min(line.size(), begin + count);
  if (begin >= end) return "";
  while (begin < end && line[begin] == ' ') ++begin;
  while (end > begin && line[end - 1] == ' ') --end;
  return line.substr(begin, end - begin);
}

void check_entry(const std::string& line, const ScreenEntry& entry) {
  std::string name = field(line, 1, 13);
  require(entry.file_name == (name.empty() ? "No Screen Here Yet" : name), "the name of columns 1 to 13");
  require(entry.description == field(line, 15, 50), "the description of columns 15 to 64");
  require(entry.description.size() <= 50, "a description of at most 50 characters");
}

// One world and one door for the whole run: reading the list touches nothing else of them.
struct World {
  fake::FakePlatform fake;
  Door door{fake.platform};
};

void check_list(const std::string& bytes) {
  static World world;
  world.fake.files.add("FILELIST.DAT", bytes);
  std::optional<int> failure = failure_of([&] { read_screen_list(world.door); });
  std::vector<std::string> lines = reference_setup_lines(bytes);
  if (lines.size() < 20) {
    require(failure == failure::input_past_end, "a list of fewer than 20 lines raises 62");
    return;
  }
  require(!failure.has_value(), "a list of 20 lines or more is read");
  for (int k = 1; k <= 20; ++k) check_entry(lines[static_cast<std::size_t>(k - 1)], world.door.screen_list[k]);
}

// The first byte chooses: one line through the column cutter, or a whole file through the reader.
void check_columns(InputReader input) {
  bool whole_file = input.byte() % 2 == 1;
  std::string bytes = input.rest();
  if (whole_file) return check_list(bytes);
  check_entry(bytes, screen_entry_from(bytes));
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_columns(tavolen::fuzz::InputReader(data, size));
  return 0;
}
