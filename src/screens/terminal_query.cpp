#include "screens/terminal_query.h"

#include <string>
#include <vector>

#include "pictures/kitty_graphics.h"
#include "screens/rendition.h"

namespace tavolen {

namespace {

constexpr double answer_wait_seconds = 1;
// A terminal that has given no device attributes by then is asked again.
constexpr double ask_again_after_seconds = 0.5;
constexpr std::string_view attributes_query = "\033[c";
constexpr std::string_view lone_escape = "\033";
// The text area in pixels, a cell in pixels, the text area in cells, the largest sixel image.
constexpr std::string_view size_questions = "\033[14t\033[16t\033[18t\033[?2;1;0S";
constexpr std::string_view syncterm_prefix = "\033[=67;84;101;114;109;";
constexpr std::string_view kitty_answer = "\033_Gi=31;OK\033\\";
// A terminal's answers are a few dozen bytes each; two rounds of them fit with room to spare.
constexpr std::size_t longest_answer = 1024;

// A byte of an answer's parameters: a digit or a semicolon.
bool parameter_byte(char c) { return (c >= '0' && c <= '9') || c == ';'; }

// Whether the parameters of a DEC answer ("64;1;2;4") list attribute 4.
bool lists_sixel(std::string_view parameters) {
  while (!parameters.empty()) {
    std::size_t end = parameters.find(';');
    if (parameters.substr(0, end) == "4") return true;
    if (end == std::string_view::npos) break;
    parameters.remove_prefix(end + 1);
  }
  return false;
}

// One control sequence of an answer: "ESC [", its mark ('?', '=' or none), numbers and final byte.
struct ControlSequence {
  char mark = 0;
  std::vector<long> numbers;
  char final = 0;
};

// The control sequence at `start` (an ESC), if a whole one stands there; a number past six digits
// counts as out of bounds.
std::optional<ControlSequence> sequence_at(std::string_view received, std::size_t start) {
  std::size_t at = start + 1;
  if (at >= received.size() || received[at] != '[') return std::nullopt;
  ++at;
  ControlSequence sequence;
  if (at < received.size() && (received[at] == '?' || received[at] == '=')) sequence.mark = received[at++];
  long number = 0;
  while (at < received.size() && parameter_byte(received[at])) {
    if (received[at] == ';') {
      sequence.numbers.push_back(number);
      number = 0;
    } else {
      number = std::min(number * 10 + (received[at] - '0'), 999999L);
    }
    ++at;
  }
  if (at >= received.size()) return std::nullopt;
  sequence.numbers.push_back(number);
  sequence.final = received[at];
  return sequence;
}

bool within(long value, long low, long high) { return value >= low && value <= high; }

// Takes a size pair into `first` and `second` when both lie within their bounds.
void take_pair(long a, long b, long low_a, long high_a, long low_b, long high_b, int& first, int& second) {
  if (!within(a, low_a, high_a) || !within(b, low_b, high_b)) return;
  first = static_cast<int>(a);
  second = static_cast<int>(b);
}

// A window report (CSI 4, 6 or 8 ; height ; width t) or a sixel size (CSI ? 2 ; 0 ; width ; height S).
void take_size(const ControlSequence& s, TerminalAnswers& answers) {
  const std::vector<long>& n = s.numbers;
  if (s.final == 't' && s.mark == 0 && n.size() == 3) {
    if (n[0] == 4) take_pair(n[2], n[1], 1, 10000, 1, 10000, answers.area_width, answers.area_height);
    if (n[0] == 6) take_pair(n[2], n[1], 1, 100, 1, 100, answers.cell_width, answers.cell_height);
    if (n[0] == 8) take_pair(n[2], n[1], 20, 1000, 3, 1000, answers.columns, answers.rows);
  }
  if (s.final == 'S' && s.mark == '?' && n.size() == 4 && n[0] == 2 && n[1] == 0) {
    take_pair(n[2], n[3], 1, 10000, 1, 10000, answers.sixel_width, answers.sixel_height);
  }
}

// Reads what the caller sends until the device attributes have been answered or a second has gone by;
// asks once more at half a second when they have not.
std::string read_answers(Door& door) {
  std::string received;
  double start = door.clock();
  bool asked_again = false;
  for (;;) {
    while (door.caller_input_waiting() && received.size() < longest_answer) {
      received.push_back(static_cast<char>(door.read_caller_byte()));
    }
    if (attributes_answer(received) || received.size() >= longest_answer) return received;
    double gone = seconds_between(start, door.clock());
    if (!asked_again && gone >= ask_again_after_seconds) {
      door.send_to_caller(terminal_questions());
      asked_again = true;
    }
    double until = asked_again ? answer_wait_seconds : ask_again_after_seconds;
    if (gone >= answer_wait_seconds) return received;
    door.wait_for_input(until - gone);
  }
}

// Indexed by PictureForm and by TextCharset.
constexpr const char* form_names[] = {"ANSI block art", "sixel graphics", "kitty's graphics",
                                      "sixel or kitty's graphics, whichever is smaller"};
constexpr const char* charset_names[] = {"CP437", "UTF-8"};

// The window the sysop set for terminals that do not tell theirs, or the default one.
rip::TerminalWindow assumed_window(const PictureSettings& settings) {
  rip::TerminalWindow window;
  if (!settings.window_set) return window;
  window.columns = settings.window.columns;
  window.rows = settings.window.rows;
  window.cell_width = settings.window.cell_width;
  window.cell_height = settings.window.cell_height;
  return window;
}

}  // namespace

// A terminal that takes the RIPscrip query's "ESC [ !" for the start of a control sequence ends that
// sequence at the next ESC and drops it with it (kitty does, and then shows the rest of its graphics
// query as text): a lone ESC goes first, for it to drop. To any other terminal an ESC followed by an
// ESC is nothing.
std::string terminal_questions() {
  return std::string(lone_escape) + std::string(rip::kKittyQuery) + std::string(size_questions) +
         std::string(attributes_query);
}

// Every escape is looked at as a possible start, so that noise in front of an answer does not hide it.
std::optional<std::string_view> attributes_answer(std::string_view received) {
  for (std::size_t start = received.find('\033'); start != std::string_view::npos;
       start = received.find('\033', start + 1)) {
    std::size_t at = start + 1;
    if (at >= received.size() || received[at] != '[') continue;
    ++at;
    if (at < received.size() && (received[at] == '?' || received[at] == '=')) ++at;
    while (at < received.size() && parameter_byte(received[at])) ++at;
    if (at < received.size() && received[at] == 'c') return received.substr(start, at + 1 - start);
  }
  return std::nullopt;
}

TerminalAnswers terminal_answers(std::string_view received) {
  TerminalAnswers answers;
  if (std::optional<std::string_view> attributes = attributes_answer(received)) answers.attributes = std::string(*attributes);
  answers.kitty_graphics = received.find(kitty_answer) != std::string_view::npos;
  for (std::size_t start = received.find('\033'); start != std::string_view::npos;
       start = received.find('\033', start + 1)) {
    if (std::optional<ControlSequence> sequence = sequence_at(received, start)) take_size(*sequence, answers);
  }
  return answers;
}

// SyncTERM's mark is looked for first: its answer is no DEC one.
TerminalPictures pictures_for_answer(std::optional<std::string_view> answer) {
  if (!answer) return {};
  if (answer->rfind(syncterm_prefix, 0) == 0) return {PictureForm::sixel, TextCharset::cp437};
  if (answer->rfind("\033[?", 0) == 0) {
    std::string_view parameters = answer->substr(3, answer->size() - 4);
    return {lists_sixel(parameters) ? PictureForm::sixel : PictureForm::blocks, TextCharset::utf8};
  }
  return {};
}

// A terminal of kitty's graphics is a terminal of today, which takes UTF-8.
TerminalPictures pictures_for_answers(const TerminalAnswers& answers) {
  TerminalPictures pictures = pictures_for_answer(answers.attributes);
  if (!answers.kitty_graphics) return pictures;
  pictures.form = pictures.form == PictureForm::sixel ? PictureForm::sixel_or_kitty : PictureForm::kitty;
  pictures.charset = TextCharset::utf8;
  return pictures;
}

// The text area in pixels divided by the cells gives a cell, divided by a cell gives the cells.
rip::TerminalWindow window_for_answers(const TerminalAnswers& answers, const rip::TerminalWindow& assumed) {
  rip::TerminalWindow window = assumed;
  const bool area = answers.area_width > 0;
  const bool cell = answers.cell_width > 0;
  const bool cells = answers.columns > 0;
  if (cells) {
    window.columns = answers.columns;
    window.rows = answers.rows;
  } else if (area && cell && answers.area_width / answers.cell_width >= 20 && answers.area_height / answers.cell_height >= 3) {
    window.columns = answers.area_width / answers.cell_width;
    window.rows = answers.area_height / answers.cell_height;
  }
  if (cell) {
    window.cell_width = answers.cell_width;
    window.cell_height = answers.cell_height;
  } else if (area && answers.area_width / window.columns > 0 && answers.area_height / window.rows > 0) {
    window.cell_width = std::min(100, answers.area_width / window.columns);
    window.cell_height = std::min(100, answers.area_height / window.rows);
  }
  window.area_width = answers.area_width;
  window.area_height = answers.area_height;
  window.largest_sixel_width = answers.sixel_width;
  window.largest_sixel_height = answers.sixel_height;
  return window;
}

// With every choice forced and the window set, the terminal is not asked, which spares a silent
// terminal the second; it gets a lone ESC and an SGR 0 instead, so that a terminal that swallows the
// first escape sequence behind the RIPscrip query swallows those and not the main menu's colours.
void choose_text_rendition(Door& door) {
  const PictureSettings& settings = door.picture_settings();
  TerminalAnswers answers;
  if (settings.form == PictureChoice::automatic || settings.charset == CharsetChoice::automatic ||
      !settings.window_set) {
    door.discard_caller_input();
    door.send_to_caller(terminal_questions());
    answers = terminal_answers(read_answers(door));
  } else {
    door.send_to_caller(std::string(lone_escape) + "\033[0m");
  }
  TerminalPictures pictures = pictures_for_answers(answers);
  if (settings.form == PictureChoice::sixel) pictures.form = PictureForm::sixel;
  if (settings.form == PictureChoice::blocks) pictures.form = PictureForm::blocks;
  if (settings.form == PictureChoice::kitty) pictures.form = PictureForm::kitty;
  if (settings.charset == CharsetChoice::cp437) pictures.charset = TextCharset::cp437;
  if (settings.charset == CharsetChoice::utf8) pictures.charset = TextCharset::utf8;
  SessionState& state = door.state;
  set_rendition(door, Rendition::text);
  state.picture_form = pictures.form;
  state.charset = pictures.charset;
  state.window = window_for_answers(answers, assumed_window(settings));
  const rip::TerminalWindow& w = state.window;
  door.print_line(std::string("No RIPscrip: pictures as ") + form_names[static_cast<int>(pictures.form)] +
                  ", text in " + charset_names[static_cast<int>(pictures.charset)] + ".");
  door.print_line("The caller's window: " + std::to_string(w.columns) + "x" + std::to_string(w.rows) +
                  " cells of " + std::to_string(w.cell_width) + "x" + std::to_string(w.cell_height) + " pixels.");
}

}  // namespace tavolen
