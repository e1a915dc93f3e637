// A terminal without RIPscrip answers the device attributes query with any bursts at any moments
// within its second: the door finds the first whole answer as a reference scan finds it, chooses the
// pictures and the character set as the rule says, says so on the console, and sends the text main
// menu in that character set; every session ends with the closing lines of a text session.
#include <map>
#include <regex>

#include "fuzz_support.h"
#include "screens/text_screens.h"

namespace tavolen::fuzz {
namespace {

const std::string attributes_query = "\033[c";
const std::string text_closing =
    "\f\r\n\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m\r\n\r\n";
constexpr double half_tick = 1.0 / 64;  // delays are odd multiples: never exactly on the second's end
constexpr std::size_t most_read = 256;  // what the door reads of an answer at most

// The answer written from the rule: the leftmost "ESC [", an optional "?" or "=", digits and
// semicolons, then "c", in the bytes read before the door stops (a whole answer, 256 bytes, the second).
std::string reference_answer(const std::multimap<double, std::string>& bursts) {
  static const std::regex answer("\x1b\\[[?=]?[0-9;]*c");
  std::map<double, std::string> arrivals;
  for (const auto& [at, bytes] : bursts) arrivals[at] += bytes;
  std::string received;
  for (const auto& [at, burst] : arrivals) {
    received = (received + burst).substr(0, most_read);
    std::smatch found;
    if (std::regex_search(received, found, answer)) return found.str();
    if (received.size() >= most_read) break;
  }
  return "";
}

// The console line the rule gives for an answer.
std::string reference_line(const std::string& answer, TextCharset& charset) {
  charset = TextCharset::cp437;
  if (answer.rfind("\033[=67;84;101;114;109;", 0) == 0) return "sixel graphics, text in CP437.";
  if (answer.rfind("\033[?", 0) != 0) return "ANSI block art, text in CP437.";
  charset = TextCharset::utf8;
  std::string parameters = ";" + answer.substr(3, answer.size() - 4) + ";";
  bool sixel = parameters.find(";4;") != std::string::npos;
  return std::string(sixel ? "sixel graphics" : "ANSI block art") + ", text in UTF-8.";
}

void check_attributes(InputReader input) {
  fake::DoorNode node;
  node.fake.platform.pictures.without_rip = WithoutRip::pictures;
  std::multimap<double, std::string> bursts;
  for (int count = 0; count < 16 && !input.empty(); ++count) {
    double delay = (2 * (input.byte() % 32) + 1) * half_tick;
    std::string burst = input.take(input.byte() % 64);
    node.on(count == 0 ? attributes_query : "", burst, delay);
    bursts.emplace(delay, burst);
  }
  node.on("): \033[0m", "Q", 1.5);
  node.write_files();
  TextCharset charset;
  std::string line = "No RIPscrip: pictures as " + reference_line(reference_answer(bursts), charset);
  int status = run_checked(node);
  require(status == 0, "exit status " + std::to_string(status));
  const std::string& sent = node.sent();
  require(sent.starts_with(fake::query + attributes_query + text_opening() + text_main_menu(charset)),
          "the text main menu in the answer's character set");
  require(sent.ends_with(text_closing), "the closing lines of a text session");
  const std::vector<std::string>& console = node.console_lines();
  require(std::find(console.begin(), console.end(), line) != console.end(), "the console says: " + line);
  require(node.error_log().empty(), "no failure on any answer");
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_attributes(tavolen::fuzz::InputReader(data, size));
  return 0;
}
