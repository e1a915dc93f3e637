// The configuration file reader over any bytes: either the drop-file directory its first line defines,
// or failure 62 when the file holds fewer than two lines.
#include "fuzz_support.h"
#include "startup/config_file.h"

namespace tavolen::fuzz {
namespace {

// Line 1 trimmed of blanks, a to z upper-cased, a backslash added unless it ends in one.
std::string expected_directory(const std::string& line) {
  std::size_t first = line.find_first_not_of(' ');
  std::string directory =
      first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(' ') - first + 1);
  for (char& c : directory) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return directory;
}

void check_config(const std::string& bytes) {
  fake::FakePlatform fake;
  fake.files.add("NODE.CFG", bytes);
  Door door(fake.platform);
  std::string directory;
  std::optional<int> failure = failure_of([&] { directory = read_config_file(door, " node.cfg "); });
  std::vector<std::string> lines = reference_setup_lines(bytes);
  if (lines.size() < 2) {
    require(failure == failure::input_past_end, "a file of fewer than two lines raises 62");
    return;
  }
  require(!failure.has_value(), "a file of two lines or more is read");
  require(directory == expected_directory(lines[0]), "the directory of line 1");
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_config(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
