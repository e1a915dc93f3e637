#define NCURSES_WIDECHAR 1
#include "platform/ncurses_console.h"

#include <curses.h>
#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstring>

#include "platform/cp437.h"
#include "platform/terminal_mode.h"

namespace tavolen {

namespace {

// The curses colour of each PC colour 0 to 7 (the PC counts blue first, ANSI red first).
constexpr std::array<short, 8> curses_colour = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// PC scan codes of the extended keys that are not function keys.
struct ScanCode {
  int curses_key;
  int scan;
};
constexpr ScanCode cursor_keys[] = {
    {KEY_UP, 72},   {KEY_DOWN, 80}, {KEY_LEFT, 75}, {KEY_RIGHT, 77}, {KEY_HOME, 71}, {KEY_END, 79},
    {KEY_PPAGE, 73}, {KEY_NPAGE, 81}, {KEY_IC, 82},  {KEY_DC, 83},    {KEY_BTAB, 15},
};

// Scan codes of F1..F10 and F11, F12 by shift state; curses numbers shifted keys in groups of twelve:
// plain, shift, control, control+shift, alt, alt+shift. A double shift counts as its first key.
struct FunctionScans {
  int f1;
  int f11;
};
constexpr FunctionScans function_scans[] = {{59, 133}, {84, 135}, {94, 137}, {94, 137}, {104, 139}, {104, 139}};
constexpr int function_groups = 6;

// Makes LC_CTYPE a UTF-8 locale, the environment's when it is one, else C.UTF-8.
void use_utf8_locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The key press of function key F`number` of curses.
std::optional<KeyPress> decode_function_key(int number) {
  int group = (number - 1) / 12;
  int key = (number - 1) % 12;  // 0 for F1
  if (group >= function_groups) return std::nullopt;
  if (key < 4) return KeyPress{key + 1, {}};
  const FunctionScans& scans = function_scans[group];
  return KeyPress{0, extended_key(key < 10 ? scans.f1 + key : scans.f11 + key - 10)};
}

// The key press of a curses key code (KEY_...).
std::optional<KeyPress> decode_key_code(int code) {
  if (code == KEY_ENTER) return KeyPress{0, "\r"};
  if (code == KEY_BACKSPACE) return KeyPress{0, "\b"};
  if (code >= KEY_F(1) && code <= KEY_F(63)) return decode_function_key(code - KEY_F0);
  for (const ScanCode& key : cursor_keys) {
    if (key.curses_key == code) return KeyPress{0, extended_key(key.scan)};
  }
  return std::nullopt;
}

// The key press of a typed character.
std::optional<KeyPress> decode_character(int code) {
  if (code == '\r' || code == '\n') return KeyPress{0, "\r"};
  if (code == 127 || code == 8) return KeyPress{0, "\b"};
  int byte = code < 0 ? -1 : cp437_byte_for(static_cast<char32_t>(code));
  if (byte < 0) return std::nullopt;
  return KeyPress{0, std::string(1, static_cast<char>(byte))};
}

}  // namespace

std::optional<KeyPress> decode_curses_key(int code, bool function) {
  return function ? decode_key_code(code) : decode_character(code);
}

std::unique_ptr<NcursesConsole> NcursesConsole::start(std::FILE* in, std::FILE* out, bool owned,
                                                      std::string& reason) {
  use_utf8_locale();
  SCREEN* curses_screen = newterm(nullptr, out, in);
  if (!curses_screen) {
    reason = "curses cannot use this terminal (TERM)";
    return nullptr;
  }
  return std::unique_ptr<NcursesConsole>(new NcursesConsole(curses_screen, in, out, owned));
}

NcursesConsole::NcursesConsole(screen* curses_screen, std::FILE* in, std::FILE* out, bool owned)
    : screen_(curses_screen), in_(in), out_(out), owned_(owned) {
  set_term(screen_);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  set_up_colours();
  restore_ticket_ = remember_restore([this] { end(); });
}

NcursesConsole::~NcursesConsole() {
  end();
  if (restore_ticket_) forget_restore(restore_ticket_);
  delscreen(screen_);
  if (owned_) {
    std::fclose(in_);
    if (out_ != in_) std::fclose(out_);
  }
}

// One colour pair per PC foreground and background, numbered 1 + foreground + colours * background.
void NcursesConsole::set_up_colours() {
  if (!has_colors() || start_color() == ERR) return;
  bright_colours_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  short foregrounds = bright_colours_ ? 16 : 8;
  for (short background = 0; background < 8; ++background) {
    for (short foreground = 0; foreground < foregrounds; ++foreground) {
      short colour = static_cast<short>(curses_colour[foreground % 8] + (foreground >= 8 ? 8 : 0));
      init_pair(static_cast<short>(1 + foreground + foregrounds * background), colour, curses_colour[background]);
    }
  }
}

void NcursesConsole::end() {
  if (ended_) return;
  ended_ = true;
  set_term(screen_);
  endwin();
}

void NcursesConsole::show(const ConsoleModel& model) {
  if (ended_) return;
  if (!last_) last_ = std::make_unique<ConsoleModel>(model);
  else *last_ = model;
  paint();
}

// Paints the last model shown, its cells, then its cursor.
void NcursesConsole::paint() {
  set_term(screen_);
  const ConsoleModel& model = *last_;
  short foregrounds = bright_colours_ ? 16 : 8;
  for (int row = 1; row <= console_rows; ++row) {
    for (int column = 1; column <= console_columns; ++column) {
      const ConsoleCell& cell = model.cell(row, column);
      wchar_t glyph[2] = {static_cast<wchar_t>(cp437_code_point(cell.byte)), 0};
      attr_t attributes = (cell.blink ? A_BLINK : 0) | (!bright_colours_ && cell.foreground >= 8 ? A_BOLD : 0);
      short pair = static_cast<short>(1 + cell.foreground % foregrounds + foregrounds * cell.background);
      cchar_t shown;
      setcchar(&shown, glyph, attributes, has_colors() ? pair : 0, nullptr);
      mvadd_wch(row - 1, column - 1, &shown);
    }
  }
  curs_set(model.cursor_visible() ? 1 : 0);
  move(model.cursor_row() - 1, (model.cursor_column() > console_columns ? console_columns : model.cursor_column()) - 1);
  refresh();
}

void NcursesConsole::beep() {
  if (ended_) return;
  set_term(screen_);
  ::beep();
}

std::optional<KeyPress> NcursesConsole::next_key() {
  if (ended_) return std::nullopt;
  set_term(screen_);
  wint_t code = 0;
  for (int kind; (kind = get_wch(&code)) != ERR;) {
    if (kind == KEY_CODE_YES && code == KEY_RESIZE && last_) paint();
    std::optional<KeyPress> key = decode_curses_key(static_cast<int>(code), kind == KEY_CODE_YES);
    if (key) return key;
  }
  return std::nullopt;
}

int NcursesConsole::poll_fd() const { return ended_ ? -1 : fileno(in_); }

}  // namespace tavolen
