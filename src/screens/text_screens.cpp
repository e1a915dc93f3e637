#include "screens/text_screens.h"

#include <vector>

#include "platform/cp437.h"
#include "screens/decoration.h"

namespace tavolen {

namespace {

constexpr int screen_width = 80;

// The door's colours as the RIPscrip screens use them: a light-red frame, a red face, bright text, all
// on black (set, not left to the terminal, whose own background may be white).
const Text frame_colour = "\033[0;1;31;40m";
const Text face_colour = "\033[0;1;33;41m";   // titles: bright yellow on red
const Text notice_colour = "\033[0;37;41m";   // lines under a title: light grey on red
const Text text_colour = "\033[0;37;40m";     // body text
const Text bright_colour = "\033[0;1;37;40m"; // what the caller is to read first
const Text key_colour = "\033[0;1;33;40m";    // the key letters
const Text reset_colour = "\033[0m";
// Black, before the screen is cleared: a terminal clears to the background in force.
const Text clear_colour = "\033[0;40m";

// The PC's double-line box characters.
constexpr char top_left = '\xC9', top_right = '\xBB', bottom_left = '\xC8', bottom_right = '\xBC';
constexpr char horizontal = '\xCD', vertical = '\xBA', tee_left = '\xCC', tee_right = '\xB9';
constexpr char tee_down = '\xCB', tee_up = '\xCA', thin_vertical = '\xB3';

// Moves the cursor to `row` and `column`, counted from 1.
Text at(int row, int column) { return "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

// `text` centred in `width` cells, padded with blanks on both sides.
Text centred(const Text& text, int width) {
  int left = (width - static_cast<int>(text.size())) / 2;
  if (left < 0) return text.substr(0, static_cast<std::size_t>(width));
  return Text(static_cast<std::size_t>(left), ' ') + text +
         Text(static_cast<std::size_t>(width - left - static_cast<int>(text.size())), ' ');
}

// `text` padded with blanks to `width` cells.
Text padded(const Text& text, int width) {
  Text out = text.substr(0, static_cast<std::size_t>(width));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

// A RIPscrip label text as plain text: "\!" is an exclamation mark.
Text plain_label(const Text& label) {
  Text out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '\\' && i + 1 < label.size() && label[i + 1] == '!') continue;
    out.push_back(label[i]);
  }
  return out;
}

// A frame line from `left` to `right` over `width` cells, `middle` at column `split` when given.
Text frame_line(char left, char right, int width, char middle = 0, int split = 0) {
  Text line(1, left);
  for (int column = 1; column < width - 1; ++column) line.push_back(column == split ? middle : horizontal);
  line.push_back(right);
  return frame_colour + line;
}

// A framed row at `row`, columns `column` to `column + width - 1`, holding `content` (already padded
// to the inner width and coloured).
Text framed_row(int row, int column, const Text& content) {
  return at(row, column) + frame_colour + Text(1, vertical) + content + frame_colour + Text(1, vertical);
}

// A framed title panel of `width` cells at `row`: the frame, the title on the red face and, when given,
// one more line on it; the rows it took.
int title_panel(Text& screen, int row, int column, int width, const Text& title, const Text& second) {
  int inner = width - 2;
  screen += at(row, column) + frame_line(top_left, top_right, width);
  screen += framed_row(row + 1, column, face_colour + centred(title, inner));
  int next = row + 2;
  if (!second.empty()) screen += framed_row(next++, column, notice_colour + centred(second, inner));
  screen += at(next, column) + frame_line(bottom_left, bottom_right, width);
  return next + 1 - row;
}

struct MenuKey {
  char key;
  const char* label;
};
constexpr MenuKey menu_keys[] = {
    {'S', "Show Me Some RIP!"}, {'Q', "Quit Back To The BBS!"}, {'R', "RIP By Vorn!"}};

}  // namespace

// Only the bytes of 128 and above differ between the two character sets.
Text in_charset(const Text& pc_text, TextCharset charset) {
  if (charset == TextCharset::cp437) return pc_text;
  Text out;
  for (char c : pc_text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 128) out.push_back(c);
    else append_utf8(out, cp437_code_point(byte));
  }
  return out;
}

// A control byte could move the cursor or end the frame: it shows as "?".
Text shown_description(const Text& description, std::size_t width) {
  Text out;
  for (char c : description) {
    auto byte = static_cast<unsigned char>(c);
    out.push_back(byte < 32 || byte == 127 ? '?' : c);
  }
  if (out.size() > width) out = out.substr(0, width - 2) + "..";
  return out;
}

// The opening every text screen and picture follows: the screen cleared to black, the cursor home.
Text text_opening() { return clear_colour + "\033[2J\033[H"; }

// Light grey on black, so that the closing banner and a failure's notice never stand on white.
Text text_closing_opening() { return "\033[0;37;40m\033[2J\033[H"; }

// Title panel on rows 2 to 5, the keys' panel on rows 7 to 15, the version and the prompt below.
Text text_main_menu(TextCharset charset) {
  Text screen;
  int row = 2 + title_panel(screen, 2, 3, 76, "T h e   K o r v e n d a", publisher_notice());
  screen += at(++row, 3) + frame_line(top_left, top_right, 76);
  screen += framed_row(++row, 3, Text(74, ' '));
  for (const MenuKey& entry : menu_keys) {
    screen += framed_row(++row, 3,
                         text_colour + "     " + key_colour + "[" + Text(1, entry.key) + "]" + bright_colour + "  " +
                             padded(entry.label, 64));
    screen += framed_row(++row, 3, Text(74, ' '));
  }
  screen += at(++row, 3) + frame_line(bottom_left, bottom_right, 76);
  screen += at(row + 2, 5) + text_colour + "Version 1.20";
  screen += at(row + 4, 5) + bright_colour + "Your choice (" + key_colour + "S" + bright_colour + ", " +
            key_colour + "Q" + bright_colour + " or " + key_colour + "R" + bright_colour + "): " + reset_colour;
  return in_charset(screen, charset);
}

// Title on row 2, A to J and K to T on rows 4 to 13, X on row 15, the prompt on row 18.
Text text_chooser(const ScreenList& screens, TextCharset charset) {
  constexpr int half = 39;  // the left column's cells inside the frame, before the divider
  Text screen;
  screen += at(1, 1) + frame_line(top_left, top_right, screen_width);
  screen += framed_row(2, 1, face_colour + centred("Choose A Screen To View!", screen_width - 2));
  screen += at(3, 1) + frame_line(tee_left, tee_right, screen_width, tee_down, half);
  for (int k = 1; k <= 10; ++k) {
    auto entry = [&](int index, int width) {
      Text letter(1, static_cast<char>('@' + index));
      return key_colour + " (" + letter + ") " + bright_colour +
             padded(shown_description(screens[index].description, static_cast<std::size_t>(width - 6)),
                    width - 5);
    };
    screen += framed_row(3 + k, 1,
                         entry(k, half - 1) + frame_colour + Text(1, thin_vertical) + entry(k + 10, half));
  }
  screen += at(14, 1) + frame_line(tee_left, tee_right, screen_width, tee_up, half);
  screen += framed_row(15, 1, key_colour + centred("(X) Exit Back To The BBS", screen_width - 2));
  screen += at(16, 1) + frame_line(bottom_left, bottom_right, screen_width);
  screen += at(18, 3) + bright_colour + "Your choice (" + key_colour + "A" + bright_colour + " to " +
            key_colour + "T" + bright_colour + ", or " + key_colour + "X" + bright_colour + "): " + reset_colour;
  return in_charset(screen, charset);
}

// Title on row 2, the two paragraphs and the closing line on rows 5 to 14.
Text text_credits(TextCharset charset) {
  Text screen;
  screen += at(1, 1) + frame_line(top_left, top_right, screen_width);
  screen += framed_row(2, 1, face_colour + centred("RIP By Vorn!", screen_width - 2));
  screen += at(3, 1) + frame_line(tee_left, tee_right, screen_width);
  std::vector<Text> lines = credits_lines();
  // Blank rows between the paragraphs: before the first, after line 3 and after line 7.
  const std::vector<int> rows = {5, 6, 7, 9, 10, 11, 12, 14};
  for (int row = 4; row <= 15; ++row) screen += framed_row(row, 1, Text(screen_width - 2, ' '));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Text text = plain_label(lines[i]);
    Text body = i + 1 == lines.size() ? key_colour + centred(text, screen_width - 2)
                                      : text_colour + "  " + padded(text, screen_width - 4);
    screen += framed_row(rows[i], 1, body);
  }
  screen += at(16, 1) + frame_line(bottom_left, bottom_right, screen_width);
  screen += reset_colour + at(23, 1);
  return in_charset(screen, charset);
}

const Text enter_label = " -=< Enter >=- ";

// The door's face colours, like the RIPscrip Enter button.
Text text_enter_prompt(TextCharset charset) { return in_charset("\r" + face_colour + enter_label + reset_colour, charset); }

std::size_t text_enter_prompt_width() { return enter_label.size(); }

}  // namespace tavolen
