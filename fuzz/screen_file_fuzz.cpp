// A RIPscrip screen file over any bytes: the line reader gives exactly the lines the rules cut (in both
// line-end modes) and then 62, and the chooser's display sends those lines with CR LF between the
// chooser and the Enter prompt, nothing more and nothing less.
#include "fuzz_support.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"

namespace tavolen::fuzz {
namespace {

const std::string reset = "\f\r\n!|*\r\n";

void check_reader(const std::string& bytes, LineEnds ends) {
  TextFileReader reader(bytes, ends);
  std::vector<std::string> expected =
      ends == LineEnds::cr ? reference_lines(bytes, false) : reference_setup_lines(bytes);
  std::vector<std::string> got;
  while (!reader.at_end()) {
    got.push_back(reader.read_line());
    require(got.size() <= expected.size(), "no more lines than the file holds");
  }
  require(got == expected, "the lines as the rules cut them");
  require(failure_of([&] { reader.read_line(); }) == failure::input_past_end, "reading at the end raises 62");
}

std::string display_expected(const std::string& bytes) {
  const ScreenList screens = fake::DoorNode::screens_as_shown();
  const std::string menu = reset + fake::crlf_lines(main_menu_lines());
  const std::string chooser = reset + fake::crlf_lines(chooser_lines(screens));
  return fake::query + menu + chooser + reset + fake::crlf_lines(reference_lines(bytes, false)) +
         fake::enter_prompt + chooser + reset + menu + fake::closing_lines;
}

void check_display(const std::string& bytes) {
  // The scripted caller reacts to these texts, so a file that sends one of them is left out.
  std::string lines_sent = fake::crlf_lines(reference_lines(bytes, false));
  for (const std::string* trigger : {&fake::enter_prompt_end, &fake::chooser_end, &fake::menu_end}) {
    if (lines_sent.find(*trigger) != std::string::npos) return;
  }
  fake::DoorNode node;
  node.write_files();
  node.fake.files.add("HARBOUR.RIP", bytes);
  node.answers_query();
  node.on(fake::menu_end, "S");
  node.on(fake::chooser_end, "A");
  node.on(fake::enter_prompt_end, "\r");
  node.on(fake::chooser_end, "X");
  node.on(fake::menu_end, "Q");
  int status = run_checked(node);
  check_ending(status, node.sent());
  require_same(node.sent(), display_expected(bytes), "the screen file between the chooser and the Enter prompt");
  require(node.error_log().empty(), "no failure while showing a screen");
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavolen;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::check_reader(bytes, LineEnds::cr);
  fuzz::check_reader(bytes, LineEnds::first_line_end);
  fuzz::check_display(bytes);
  return 0;
}
