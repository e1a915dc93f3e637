#include "screens/screen_chooser.h"

#include <algorithm>
#include <array>

#include "pictures/rip_checker.h"
#include "session/text_rules.h"

#include "screens/decoration.h"
#include "screens/enter_prompt.h"
#include "screens/rendition.h"
#include "supervision/command_input.h"
#include "supervision/time_limit.h"

namespace tavolen {

namespace {

constexpr std::size_t screen_piece = 65536;  // far beyond any real screen line

struct ChooserButton {
  const char* line_start;  // "!|1U" on the first button of a line, "|1U" after it
  const char* place;       // coordinates as sent, then the hot key and the flags
};

// Three buttons a line after the first two lines; entry k is letter 64 + k.
constexpr std::array<ChooserButton, 20> chooser_buttons = {{
    {"!|1B780C0207QE020F000F080700020C08000078|Y00000100|1U", "1O208W2G1T00"},
    {"!|1U", "1O2K8W2U1U00"}, {"|1U", "1O348W2G1V00"}, {"|1U", "1O3O8W2G1W00"},
    {"!|1U", "1O488W2G1X00"}, {"|1U", "1O4S8W2G1Y00"}, {"|1U", "1O5C8W2G1Z00"},
    {"!|1U", "1O5W8W2G2000"}, {"|1U", "1O6G8W2G2100"}, {"|1U", "1O708W2G2200"},
    {"!|1U", "9G208W2G2300"}, {"|1U", "9G2K8W2U2400"}, {"|1U", "9G348W2G2500"},
    {"!|1U", "9G3O8W2G2600"}, {"|1U", "9G488W2G2700"}, {"|1U", "9G4S8W2G2800"},
    {"!|1U", "9G5C8W2G2900"}, {"|1U", "9G5W8W2G2A00"}, {"|1U", "9G6G8W2G2B00"},
    {"!|1U", "9G708W2G2C00"},
}};

std::vector<Text> button_lines(const ScreenList& screens) {
  std::vector<Text> lines;
  for (int k = 1; k <= ScreenList::count; ++k) {
    const ChooserButton& button = chooser_buttons[k - 1];
    Text letter(1, static_cast<char>('@' + k));
    Text text = button.line_start + Text(button.place) + "<>(" + letter + ") " +
                screens[k].description + "<>" + letter;
    if (button.line_start[0] == '!') {
      lines.push_back(text);
    } else {
      lines.back() += text;
    }
  }
  lines.back() += "|1U5K7S00002G00<>(X) Exit Back To The BBS<>X";
  return lines;
}

bool chooser_key(const Text& key) {
  return key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'T') || key[0] == 'X');
}

// A screen list whose other entries hold a harmless label, for looking at one entry's button alone.
ScreenList list_with_only(int k, const ScreenEntry& entry) {
  ScreenList list;
  for (int i = 1; i <= ScreenList::count; ++i) list[i].description = 'x';
  list[k].description = label_description(entry);
  return list;
}

// The button commands of the chooser's lines as a terminal parses them, with the parser's faults and
// notes.
struct ChooserButtons {
  std::vector<std::vector<std::string>> fields;  // each button's icon, label and host command
  std::vector<std::string> faults;
  std::vector<std::string> notes;                // outside the 1.54 letter, drawn right all the same
};

// Adds `text` to `texts` unless it is there already.
void add_once(std::vector<std::string>& texts, const std::string& text) {
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}

ChooserButtons parse_chooser(const ScreenList& list) {
  ChooserButtons out;
  for (const std::string& line : rip::join_continued_lines(chooser_lines(list))) {
    if (!line.starts_with("!|")) continue;
    const rip::ParsedLine parsed = rip::parse_line(line);
    for (std::size_t i = 0; i < parsed.errors.size(); ++i) {
      add_once(parsed.grades[i] == rip::Severity::fault ? out.faults : out.notes, parsed.errors[i]);
    }
    for (const rip::Command& command : parsed.commands) {
      if (command.code == "1U") out.fields.push_back(rip::button_fields(command.text));
    }
  }
  return out;
}

// What a button's fields make of it for the caller: what it shows and what a click sends.
std::string button_words(const std::vector<std::string>& fields) {
  const std::string label = fields.size() > 1 ? fields[1] : "";
  const std::string sends = fields.size() > 2 ? fields[2] : "";
  return "shows " + quoted_for_terminal(label) + " and sends " + quoted_for_terminal(sends);
}

// Whether `fields` are a sound button of the chooser for `letter`: no icon, a label that begins with the
// letter in parentheses, and a click that sends the letter.
bool sound_button(const std::vector<std::string>& fields, char letter) {
  const char start[] = {'(', letter, ')', ' ', '\0'};  // not "(" + a temporary: GCC 12 warns falsely of that
  return fields.size() == 3 && fields[0].empty() && fields[1].starts_with(start) &&
         fields[2] == std::string(1, letter);
}

}  // namespace

int label_width(std::string_view label) { return static_cast<int>(label.size()) * 8 + 1; }

Text label_description(const ScreenEntry& entry) {
  return entry.description.empty() ? entry.file_name : entry.description;
}

ButtonAnswer button_with_label(int k, const ScreenEntry& entry) {
  const char letter = static_cast<char>('@' + k);
  const auto index = static_cast<std::size_t>(k);
  ChooserButtons plain = parse_chooser(list_with_only(k, ScreenEntry{entry.file_name, "x"}));
  const ChooserButtons real = parse_chooser(list_with_only(k, entry));
  ButtonAnswer answer;
  if (real.fields.size() > index && !sound_button(real.fields[index], letter)) {
    answer.reasons.push_back("button " + std::string(1, letter) + " " + button_words(real.fields[index]));
  }
  if (real.fields.size() != plain.fields.size()) {
    answer.reasons.push_back("the chooser's lines hold " + std::to_string(real.fields.size()) + " buttons instead of " +
                             std::to_string(plain.fields.size()));
  } else {
    plain.fields[index] = real.fields[index];
    if (real.fields != plain.fields) answer.reasons.push_back("the buttons after it change");
  }
  answer.faults = real.faults;
  answer.notes = real.notes;
  if (answer.reasons.empty() && answer.faults.empty()) answer.shown = real.fields[index][1];
  return answer;
}

// Sends the screen file line by line while it is read; only a file below the gallery directory is read.
// A line longer than a piece goes out in pieces with its CR LF behind the last: the caller gets the same
// bytes, and the door never holds more than a piece of the file.
void send_screen_file(Door& door, const Text& file_name) {
  TextFileReader file = door.open_gallery_text_file(file_name, LineEnds::cr);
  while (!file.at_end()) {
    bool line_ended = false;
    Text piece = file.read_piece(screen_piece, line_ended);
    for (; !line_ended; piece = file.read_piece(screen_piece, line_ended)) door.send_to_caller(piece);
    send_line(door, piece);
  }
  door.close_file(file);
}

namespace {

// Why a chosen screen is not sent, for the sysop's console.
const char* unsent_reason(FileKind kind) {
  struct Reason {
    FileKind kind;
    const char* text;
  };
  static constexpr Reason reasons[] = {
      {FileKind::missing, " is not in the gallery directory: not sent."},
      {FileKind::hidden, " is a hidden file: not sent."},
      {FileKind::outside, " leads outside the gallery directory: not sent."},
      {FileKind::directory, " is a directory: not sent."},
      {FileKind::other, " is no regular file (a FIFO, a device or a socket): not sent."},
  };
  for (const Reason& reason : reasons) {
    if (reason.kind == kind) return reason.text;
  }
  return nullptr;
}

}  // namespace

std::vector<Text> chooser_lines(const ScreenList& screens) {
  std::vector<Text> lines = {"\f"};
  for (const Text& line : chooser_decoration()) lines.push_back(line);
  lines.push_back("!|1B00000206JK000F0004040400000404000000|c00|Y04000400");
  lines.push_back("!|1U2I0GFU0W0000<>Choose A    Screen To View\\!<>|Y0A000100|@7G00RIP|c06|@7E01R\\");
  lines.push_back("IP");
  lines.push_back("!|c0C|@7C02RIP|1P1O7S000|1PG47S000|1C1O141Y1R0|1P1O8G000|1C1O1K1Y1R0|1P1O94000");
  lines.push_back("!|1P1O9C000|1C1O8G1Y9K0|1P468G000|1PDM8G000|1PG48G000");
  for (const Text& line : button_lines(screens)) lines.push_back(line);
  lines.push_back("!|w0000000000|#|#|#");
  return lines;
}

Screen screen_chooser(Door& door) {
  begin_screen(door);
  door.print_line("Displaying Screen Choices To Caller. Waiting for command.");
  for (int k = 1; k <= ScreenList::count; ++k) {
    ScreenEntry& entry = door.screen_list[k];
    if (entry.description.empty()) entry.description = entry.file_name;
  }
  rendition_of(door).send_chooser(door);
  check_time_and_status(door);
  door.discard_caller_input();
  door.command_key.clear();
  while (!chooser_key(door.command_key)) wait_for_command(door);
  return Screen::show_chosen_screen;
}

Screen show_chosen_screen(Door& door) {
  const ScreenRendition& rendition = rendition_of(door);
  rendition.send_opening(door);
  if (door.command_key == "X") return Screen::main_menu;
  const ScreenEntry& entry = door.screen_list[door.command_key[0] - '@'];
  FileKind kind = door.gallery_file_kind(entry.file_name);
  if (kind != FileKind::normal) {
    if (entry.file_name == no_screen_name) {
      door.print_line("Entry " + door.command_key + " names no screen yet: nothing sent.");
    } else if (const char* reason = unsent_reason(kind)) {
      door.print_line("Screen " + entry.file_name + reason);
    }
    return Screen::screen_chooser;
  }
  door.print_line("User Selected Screen " + entry.file_name);
  rendition.send_screen(door, entry.file_name);
  send_enter_prompt(door);
  door.state.activity_mark = door.clock();
  wait_for_enter(door);
  return Screen::screen_chooser;
}

}  // namespace tavolen
