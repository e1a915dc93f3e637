// FILELIST.DAT over any bytes: the reader fills the twenty entries from the fixed columns or raises 62,
// and a caller who picks every letter in turn receives the chooser with those labels, the files that
// exist and nothing for the rest, while the console shows the names only as glyphs.
#include "fuzz_support.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "startup/screen_list.h"

namespace tavolen::fuzz {
namespace {

const std::string reset = "\f\r\n!|*\r\n";

std::string trimmed(std::string text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Columns 1 to 13 the name, 15 to 64 the description, both trimmed; a blank name has a stand-in.
ScreenEntry reference_entry(const std::string& line) {
  ScreenEntry entry{trimmed(line.substr(0, 13)), line.size() > 14 ? trimmed(line.substr(14, 50)) : ""};
  if (entry.file_name.empty()) entry.file_name = "No Screen Here Yet";
  return entry;
}

// A name the fake disk can hold as a plain file in the current directory (".." leads out of it).
bool plain_name(const std::string& name) {
  return name != "No Screen Here Yet" && name != ".." && name.find_first_of(":/\\") == std::string::npos;
}

// The screen file the fake disk holds for entry `k` of the even ones.
std::string screen_for(int k) { return "!|*|c0" + std::string(1, static_cast<char>('@' + k)) + "|#|#|#"; }

struct Tour {
  ScreenList shown;            // the list as the chooser labels it
  std::array<bool, 21> sent{};  // entries whose file the caller receives
};

void check_tour(const std::string& bytes, const std::vector<std::string>& lines) {
  fake::DoorNode node;
  node.write_files();
  node.fake.files.add("FILELIST.DAT", bytes);
  Tour tour;
  for (int k = 1; k <= 20; ++k) {
    tour.shown[k] = reference_entry(lines[static_cast<std::size_t>(k - 1)]);
    if (k % 2 == 0 && plain_name(tour.shown[k].file_name)) node.fake.files.add(tour.shown[k].file_name, screen_for(k));
  }
  node.answers_query();
  node.on(fake::menu_end, "S");
  std::string chooser;
  for (int k = 1; k <= 20; ++k) {
    if (tour.shown[k].description.empty()) tour.shown[k].description = tour.shown[k].file_name;
  }
  chooser = reset + fake::crlf_lines(chooser_lines(tour.shown));
  std::string expected = fake::query + reset + fake::crlf_lines(main_menu_lines());
  for (int k = 1; k <= 20; ++k) {
    const std::string* file = node.fake.files.find(tour.shown[k].file_name);
    tour.sent[static_cast<std::size_t>(k)] = file != nullptr;
    node.on(fake::chooser_end, std::string(1, static_cast<char>((k % 2 ? '`' : '@') + k)));
    expected += chooser + reset;
    if (tour.sent[static_cast<std::size_t>(k)]) {
      node.on(fake::enter_prompt_end, "\r");
      expected += fake::crlf_lines(reference_lines(*file, false)) + fake::enter_prompt;
    }
  }
  node.on(fake::chooser_end, "X");
  node.on(fake::menu_end, "Q");
  expected += chooser + reset + reset + fake::crlf_lines(main_menu_lines()) + fake::closing_lines;
  int status = run_checked(node);
  check_ending(status, node.sent());
  require_same(node.sent(), expected, "the caller's bytes for a tour of every letter");
  require(node.error_log().empty(), "no failure on the tour");
}

void check_screen_list(const std::string& bytes) {
  fake::FakePlatform fake;
  fake.files.add("FILELIST.DAT", bytes);
  Door door(fake.platform);
  std::optional<int> failure = failure_of([&] { read_screen_list(door); });
  std::vector<std::string> lines = reference_setup_lines(bytes);
  if (lines.size() < 20) {
    require(failure == failure::input_past_end, "a list of fewer than 20 lines raises 62");
    return;
  }
  require(!failure.has_value(), "a list of 20 lines or more is read");
  for (int k = 1; k <= 20; ++k) {
    ScreenEntry expected = reference_entry(lines[static_cast<std::size_t>(k - 1)]);
    require(door.screen_list[k].file_name == expected.file_name, "file name of entry " + std::to_string(k));
    require(door.screen_list[k].description == expected.description, "description of entry " + std::to_string(k));
  }
  check_tour(bytes, lines);
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_screen_list(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
