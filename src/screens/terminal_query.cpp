#include "screens/terminal_query.h"

#include <string>

namespace tavolen {

namespace {

constexpr double answer_wait_seconds = 1;
constexpr std::string_view query = "\033[c";
constexpr std::string_view syncterm_prefix = "\033[=67;84;101;114;109;";
constexpr std::size_t longest_answer = 256;  // a terminal's answer is a few dozen bytes at most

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

// Reads what the caller sends for at most a second, until a whole answer has come.
std::string read_answer(Door& door) {
  std::string received;
  double start = door.clock();
  for (;;) {
    while (door.caller_input_waiting() && received.size() < longest_answer) {
      received.push_back(static_cast<char>(door.read_caller_byte()));
    }
    if (attributes_answer(received) || received.size() >= longest_answer) return received;
    double left = answer_wait_seconds - seconds_between(start, door.clock());
    if (left <= 0) return received;
    door.wait_for_input(left);
  }
}

// Indexed by PictureForm and by TextCharset.
constexpr const char* form_names[] = {"ANSI block art", "sixel graphics"};
constexpr const char* charset_names[] = {"CP437", "UTF-8"};

}  // namespace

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

// With both settings forced the terminal is not asked, which spares a silent terminal the second.
void choose_text_rendition(Door& door) {
  const PictureSettings& settings = door.picture_settings();
  TerminalPictures pictures;
  if (settings.form == PictureChoice::automatic || settings.charset == CharsetChoice::automatic) {
    door.discard_caller_input();
    door.send_to_caller(query);
    std::string received = read_answer(door);
    pictures = pictures_for_answer(attributes_answer(received));
  }
  if (settings.form == PictureChoice::sixel) pictures.form = PictureForm::sixel;
  if (settings.form == PictureChoice::blocks) pictures.form = PictureForm::blocks;
  if (settings.charset == CharsetChoice::cp437) pictures.charset = TextCharset::cp437;
  if (settings.charset == CharsetChoice::utf8) pictures.charset = TextCharset::utf8;
  SessionState& state = door.state;
  state.rendition = Rendition::text;
  state.picture_form = pictures.form;
  state.charset = pictures.charset;
  door.print_line(std::string("No RIPscrip: pictures as ") + form_names[static_cast<int>(pictures.form)] +
                  ", text in " + charset_names[static_cast<int>(pictures.charset)] + ".");
}

}  // namespace tavolen
