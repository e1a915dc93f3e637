// The node check over any node directory: the configuration file, DOOR.SYS, FILELIST.DAT and the screens
// of its first four entries, each present or not, of any bytes, the three input files endless (as a
// device would be) or failing when read, a screen a directory, hidden, or with a line longer than the
// door reads. Whatever they hold, the check ends with findings (libFuzzer's time and memory limits catch
// a hang or a read without end), reads of each input file no more than the lines the door reads can
// hold, and gives a report of one line per finding and its summary line, with the exit status that
// says whether anything was found.
#include <set>

#include "fuzz_support.h"
#include "platform/text_file.h"
#include "startup/config_file.h"
#include "check/node_check.h"
#include "startup/screen_list.h"

namespace tavolen::fuzz {
namespace {

const std::string config_name = "node.cfg";
const std::string list_name = "FILELIST.DAT";

// What the first byte of the input asks for.
enum Flag : std::uint8_t {
  has_config = 1,
  has_drop_file = 2,
  has_list = 4,
  endless_drop_file = 8,
  endless_list = 16,
  long_screen_line = 32,  // the first screen ends with 70,000 more bytes of its last byte
  screen_is_directory = 64,  // the second screen's name is a directory
  screen_hidden = 128,       // the third screen is a hidden file
};

// The next text of the input: a length byte (times 16 plus a second byte), then that many bytes.
std::string section(InputReader& input) {
  const std::size_t length = std::size_t{input.byte()} * 16 + input.byte() % 16;
  return input.take(length);
}

// The drop-file directory the configuration file names, as the door reads it; empty when it cannot.
Text drop_file_dir(fake::FakePlatform& fake) {
  try {
    Door door(fake.platform);
    return read_config_file_as_written(door, config_name);
  } catch (const RuntimeFailure&) {
    return "";
  }
}

// The screen names of the first four entries of a screen list, as the door reads them.
std::vector<std::string> first_screen_names(const std::string& list) {
  std::vector<std::string> names;
  for (const std::string& line : reference_setup_lines(list)) {
    if (names.size() == 4) break;
    std::string name = screen_entry_from(line.substr(0, longest_line)).file_name;
    if (!name.empty() && name.find_first_of(":\\/") == std::string::npos) names.push_back(name);
  }
  return names;
}

// The most bytes the check may read of an input file the door reads `lines` lines of: twice (its own
// look at the bytes, then the door's reader) those lines at the longest with their line ends, and a
// reader's buffer and one read beyond.
std::size_t read_bound(const fake::MemoryFileSystem& files, int lines) {
  constexpr std::size_t reader_buffer = 65536;
  return 2 * (static_cast<std::size_t>(lines) * (longest_line + 2) + reader_buffer + files.largest_read);
}

void check_node_dir(const std::uint8_t* data, std::size_t size) {
  InputReader input(data, size);
  const std::uint8_t flags = input.byte();
  const char endless_byte = static_cast<char>(input.byte());
  const std::uint8_t failing = input.byte();  // which file fails when read, and with which error
  const std::string config = section(input);
  const std::string drop_file = section(input);
  const std::string list = section(input);

  fake::DoorNode node;
  fake::MemoryFileSystem& files = node.fake.files;
  if (flags & has_config) files.add(config_name, config);
  const Text dir = (flags & has_config) ? drop_file_dir(node.fake) : "";
  const std::string drop_name = dir + "DOOR.SYS";
  if ((flags & has_drop_file) && !dir.empty()) {
    files.add(drop_name, drop_file);
    if (flags & endless_drop_file) files.endless[fake::MemoryFileSystem::normalise(drop_name)] = endless_byte;
  }
  if (flags & has_list) {
    files.add(list_name, list);
    if (flags & endless_list) files.endless[fake::MemoryFileSystem::normalise(list_name)] = endless_byte;
  }
  const std::vector<std::string> screens = (flags & has_list) ? first_screen_names(list) : std::vector<std::string>{};
  for (std::size_t i = 0; i < screens.size(); ++i) {
    std::string content = section(input);
    if (i == 0 && (flags & long_screen_line)) content.append(70000, content.empty() ? 'x' : content.back());
    const std::string normalised = fake::MemoryFileSystem::normalise(screens[i]);
    if (i == 1 && (flags & screen_is_directory)) {
      files.directories.insert(normalised);
      continue;
    }
    files.add(screens[i], content);
    if (i == 2 && (flags & screen_hidden)) files.hidden.insert(normalised);
  }
  const std::vector<std::string> failable = {config_name, drop_name, list_name};
  if (failing % 4 != 3 && failing / 4 != 0) {
    files.read_failures[fake::MemoryFileSystem::normalise(failable[failing % 4])] = failing / 4;
  }

  std::string report;
  int status = -1;
  try {
    status = run_node_check(node.fake.platform, config_name, report);
  } catch (const RuntimeFailure& failure) {
    fail("the check let failure " + std::to_string(failure.number) + " escape");
  } catch (const std::exception& error) {
    fail(std::string("the check let an exception escape: ") + error.what());
  }

  require(!report.empty() && report.back() == '\n', "the report ends with a line end");
  std::size_t lines = 0;
  for (const char c : report) lines += c == '\n';
  const std::size_t last_start = report.rfind('\n', report.size() - 2);
  const std::string summary = report.substr(last_start == std::string::npos ? 0 : last_start + 1);
  require(summary.starts_with("Node check: "), "the report ends with its summary line");
  // Notes alone (a blank entry, the default port) pass: the status is 0 exactly when no fault was found.
  const bool no_fault = summary == "Node check: nothing wrong found.\n" || summary.starts_with("Node check: no faults; ");
  require(status == (no_fault ? 0 : 1), "exit status 0 exactly when no fault was found");
  require(no_fault || lines > 1, "a fault in the summary is listed above it");
  for (const std::string* name : {&config_name, &drop_name, &list_name}) {
    const auto read = files.bytes_read.find(fake::MemoryFileSystem::normalise(*name));
    if (read == files.bytes_read.end()) continue;
    const int lines_read = name == &config_name ? 2 : name == &drop_name ? DropFileLines::count : ScreenList::count;
    require(read->second <= read_bound(files, lines_read), *name + " read no further than the door reads it");
  }
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_node_dir(data, size);
  return 0;
}
