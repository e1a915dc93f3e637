#define NCURSES_WIDECHAR 1
#include "platform/ncurses_console.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <span>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/terminal_mode.h"
#include "platform/write_all.h"

namespace tavolen {

namespace {

// How often curses is asked for keys without input on the terminal, so that a new size gets painted.
constexpr auto resize_look_interval = std::chrono::milliseconds(500);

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

// True when terminal capability `name` is a string the terminal has.
bool has_string_capability(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

// The first shown row at or below model row `row`, as a 0-based terminal row.
int terminal_row_of(const std::vector<int>& rows, int row) {
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (rows[index] >= row) return static_cast<int>(index);
  }
  return static_cast<int>(rows.size()) - 1;
}

// True when model row `row` holds only blanks, whatever their colours.
bool row_is_blank(const ConsoleModel& model, int row) {
  for (char byte : model.row_bytes(row)) {
    if (byte != ' ') return false;
  }
  return true;
}

}  // namespace

std::optional<KeyPress> decode_curses_key(int code, bool function) {
  return function ? decode_key_code(code) : decode_character(code);
}

std::vector<int> rows_shown(const ConsoleModel& model, int terminal_rows) {
  std::vector<int> rows;
  int left_out = 0;
  if (terminal_rows < console_rows) {
    int region_bottom = console_rows - 1;
    bool filling = row_is_blank(model, region_bottom) && model.cursor_row() != region_bottom;
    left_out = filling ? region_bottom : 2;
  }
  for (int row = 1; row <= console_rows; ++row) {
    if (row != left_out) rows.push_back(row);
  }
  return rows;
}

std::string page_text(const ConsoleModel& model, const std::vector<int>& rows) {
  std::string text;
  std::size_t shown_rows = rows.size();
  while (shown_rows > 0 && row_is_blank(model, rows[shown_rows - 1])) --shown_rows;
  for (int row : std::span(rows).first(shown_rows)) {
    std::array<char, console_columns> bytes = model.row_bytes(row);
    std::string_view shown(bytes.data(), bytes.size());
    std::size_t end = shown.find_last_not_of(' ');
    text += cp437_to_utf8(shown.substr(0, end == std::string_view::npos ? 0 : end + 1)) + "\r\n";
  }
  return text;
}

std::string size_notice(int rows, int columns) {
  return "Tavolen needs an 80x24 terminal for its console; this one is " + std::to_string(columns) + "x" +
         std::to_string(rows) + ".";
}

std::unique_ptr<NcursesConsole> NcursesConsole::start(std::FILE* in, std::FILE* out, bool owned,
                                                      std::string& reason) {
  use_utf8_locale();
  std::unique_ptr<ResizeWatcher> resize;
  try {
    resize = std::make_unique<ResizeWatcher>();
  } catch (const std::runtime_error& problem) {
    reason = problem.what();
    return nullptr;
  }
  SCREEN* curses_screen = newterm(nullptr, out, in);
  if (!curses_screen) {
    reason = "curses cannot use this terminal (TERM)";
    return nullptr;
  }
  return std::unique_ptr<NcursesConsole>(new NcursesConsole(curses_screen, std::move(resize), in, out, owned));
}

NcursesConsole::NcursesConsole(screen* curses_screen, std::unique_ptr<ResizeWatcher> resize, std::FILE* in,
                               std::FILE* out, bool owned)
    : screen_(curses_screen), resize_(std::move(resize)), in_(in), out_(out), owned_(owned) {
  set_term(screen_);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  set_up_colours();
  alternate_screen_ = has_string_capability("smcup") && has_string_capability("rmcup");
  restore_ticket_ = remember_restore([this] { end(); });
}

NcursesConsole::~NcursesConsole() {
  end();
  if (restore_ticket_) forget_restore(restore_ticket_);
  delscreen(screen_);
  resize_.reset();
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
  write_last_page();
}

// After the alternate screen is given up (or a notice stood in for the console), the last page goes
// to the normal screen as plain lines, where the sysop's terminal keeps it.
void NcursesConsole::write_last_page() {
  if (!last_ || !(alternate_screen_ || notice_shown_)) return;
  int rows = notice_shown_ ? console_rows : LINES;
  std::fflush(out_);
  write_all(fileno(out_), page_text(*last_, rows_shown(*last_, rows)));
}

void NcursesConsole::show(const ConsoleModel& model) {
  if (ended_) return;
  if (!last_) last_ = std::make_unique<ConsoleModel>(model);
  else *last_ = model;
  follow_terminal_size();
  paint();
}

// Takes on the terminal's size when it has changed, so that the next paint fills it afresh.
void NcursesConsole::follow_terminal_size() {
  set_term(screen_);
  resize_->take_resize();
  winsize size{};
  if (::ioctl(fileno(out_), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row == LINES && size.ws_col == COLS) return;
  resize_term(size.ws_row, size.ws_col);
  clearok(curscr, TRUE);
  erase();
}

// Paints the last model shown, or the notice when the terminal is too small for it.
void NcursesConsole::paint() {
  set_term(screen_);
  notice_shown_ = LINES < least_terminal_rows || COLS < least_terminal_columns;
  if (notice_shown_) {
    paint_notice();
  } else {
    paint_model();
  }
  refresh();
}

void NcursesConsole::paint_notice() {
  erase();
  std::string notice = size_notice(LINES, COLS);
  attrset(A_NORMAL);
  mvaddnstr(0, 0, notice.c_str(), COLS);
  curs_set(0);
}

// The model's cells row by row as the terminal shows them, then its cursor.
void NcursesConsole::paint_model() {
  const ConsoleModel& model = *last_;
  std::vector<int> rows = rows_shown(model, LINES);
  short foregrounds = bright_colours_ ? 16 : 8;
  for (std::size_t line = 0; line < rows.size(); ++line) {
    for (int column = 1; column <= console_columns; ++column) {
      const ConsoleCell& cell = model.cell(rows[line], column);
      wchar_t glyph[2] = {static_cast<wchar_t>(cp437_code_point(cell.byte)), 0};
      attr_t attributes = (cell.blink ? A_BLINK : 0) | (!bright_colours_ && cell.foreground >= 8 ? A_BOLD : 0);
      short pair = static_cast<short>(1 + cell.foreground % foregrounds + foregrounds * cell.background);
      cchar_t shown;
      setcchar(&shown, glyph, attributes, has_colors() ? pair : 0, nullptr);
      mvadd_wch(static_cast<int>(line), column - 1, &shown);
    }
  }
  curs_set(model.cursor_visible() ? 1 : 0);
  move(terminal_row_of(rows, model.cursor_row()),
       (model.cursor_column() > console_columns ? console_columns : model.cursor_column()) - 1);
}

void NcursesConsole::beep() {
  if (ended_) return;
  set_term(screen_);
  ::beep();
}

std::optional<KeyPress> NcursesConsole::next_key() {
  if (ended_) return std::nullopt;
  auto now = std::chrono::steady_clock::now();
  if (drained_ && now < next_look_) {
    // One look at the keyboard and at the resize pipe together: a step that finds neither asks no more.
    pollfd watch[2] = {{fileno(in_), POLLIN, 0}, {resize_->poll_fd(), POLLIN, 0}};
    if (::poll(watch, 2, 0) <= 0) return std::nullopt;
  }
  drained_ = false;
  next_look_ = now + resize_look_interval;
  set_term(screen_);
  if (resize_->take_resize() && last_) {
    follow_terminal_size();
    paint();
  }
  wint_t code = 0;
  for (int kind; (kind = get_wch(&code)) != ERR;) {
    if (kind == KEY_CODE_YES && code == KEY_RESIZE && last_) paint();
    std::optional<KeyPress> key = decode_curses_key(static_cast<int>(code), kind == KEY_CODE_YES);
    if (key) return key;
  }
  drained_ = true;
  return std::nullopt;
}

int NcursesConsole::poll_fd() const { return ended_ ? -1 : fileno(in_); }

int NcursesConsole::resize_fd() const { return ended_ ? -1 : resize_->poll_fd(); }

}  // namespace tavolen
