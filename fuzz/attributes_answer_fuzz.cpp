// A terminal without RIPscrip answers the door's questions with any bursts at any moments within its
// second: the door finds the first whole device attributes answer as a reference scan finds it (and
// kitty's graphics answer before it), asks once more when none has come in half a second, chooses the
// pictures and the character set as the rule says, says so on the console with a window inside the
// bounds, and sends the text main menu in that character set; every session ends with the closing
// lines of a text session.
#include <map>
#include <regex>

#include "fuzz_support.h"
#include "screens/terminal_query.h"
#include "screens/text_screens.h"

namespace tavolen::fuzz {
namespace {

const std::string attributes_query = "\033[c";
const std::string text_closing =
    "\033[0;37;40m\033[2J\033[H\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m\r\n\r\n";
constexpr double half_tick = 1.0 / 64;  // delays are odd multiples: never exactly on a half second
constexpr std::size_t most_read = 1024;  // what the door reads of the answers at most

// What the rule finds in the bytes read before the door stops (a whole answer, 1024 bytes, the second).
struct Reference {
  std::string answer;  // the leftmost "ESC [", an optional "?" or "=", digits and semicolons, then "c"
  bool kitty = false;  // "ESC _ G i=31;OK ESC \" among the bytes read
  bool asked_again = false;  // nothing answered within half a second
};

Reference reference_answers(const std::multimap<double, std::string>& bursts) {
  static const std::regex answer("\x1b\\[[?=]?[0-9;]*c");
  std::map<double, std::string> arrivals;
  for (const auto& [at, bytes] : bursts) arrivals[at] += bytes;
  std::string received;
  Reference reference{"", false, true};
  for (const auto& [at, burst] : arrivals) {
    received = (received + burst).substr(0, most_read);
    std::smatch found;
    reference.kitty = received.find("\033_Gi=31;OK\033\\") != std::string::npos;
    if (std::regex_search(received, found, answer)) {
      reference.answer = found.str();
      reference.asked_again = at > 0.5;
      return reference;
    }
    if (received.size() >= most_read) {
      reference.asked_again = at > 0.5;
      return reference;
    }
  }
  return reference;
}

// The console line the rule gives for an answer.
std::string reference_line(const std::string& answer, bool kitty, TextCharset& charset) {
  charset = TextCharset::cp437;
  if (kitty) {
    charset = TextCharset::utf8;
    std::string parameters = ";" + answer.substr(std::min<std::size_t>(3, answer.size()), answer.size() > 4 ? answer.size() - 4 : 0) + ";";
    bool sixel = answer.rfind("\033[=67;84;101;114;109;", 0) == 0 ||
                 (answer.rfind("\033[?", 0) == 0 && parameters.find(";4;") != std::string::npos);
    return std::string(sixel ? "sixel or kitty's graphics, whichever is smaller" : "kitty's graphics") + ", text in UTF-8.";
  }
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
  const Reference reference = reference_answers(bursts);
  std::string line = "No RIPscrip: pictures as " + reference_line(reference.answer, reference.kitty, charset);
  int status = run_checked(node);
  require(status == 0, "exit status " + std::to_string(status));
  const std::string& sent = node.sent();
  const std::string questions = terminal_questions();
  require(sent.starts_with(fake::query + questions + (reference.asked_again ? questions : "") + text_opening() +
                           text_main_menu(charset)),
          "the questions, asked again without an answer in half a second, then the text main menu in the "
          "answer's character set");
  require(sent.ends_with(text_closing), "the closing lines of a text session");
  const std::vector<std::string>& console = node.console_lines();
  require(std::find(console.begin(), console.end(), line) != console.end(), "the console says: " + line);
  const auto window_line = std::find_if(console.begin(), console.end(),
                                        [](const std::string& l) { return l.starts_with("The caller's window: "); });
  require(window_line != console.end(), "the console names the caller's window");
  int columns = 0, rows = 0, width = 0, height = 0;
  require(std::sscanf(window_line->c_str(), "The caller's window: %dx%d cells of %dx%d pixels.", &columns, &rows,
                      &width, &height) == 4 &&
              columns >= 20 && columns <= 1000 && rows >= 3 && rows <= 1000 && width >= 1 && width <= 100 &&
              height >= 1 && height <= 100,
          "a window inside the bounds: " + *window_line);
  require(node.error_log().empty(), "no failure on any answer");
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_attributes(tavolen::fuzz::InputReader(data, size));
  return 0;
}
