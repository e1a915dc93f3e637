// The local console painted on a terminal with ncurses, and the sysop's keyboard read from it.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_display.h"
#include "platform/console_model.h"
#include "platform/keyboard.h"
#include "platform/resize_watcher.h"

struct screen;  // ncurses' SCREEN, kept out of every other file

namespace tavolen {

// The smallest terminal the console is painted on; on 24 rows the scrolling region loses one row.
constexpr int least_terminal_rows = console_rows - 1;
constexpr int least_terminal_columns = console_columns;

// Paints the 80 by 25 model at the top left of a terminal (PC colours, blinking, every byte as its
// PC glyph so that no byte reaches the terminal raw) and reads keys without waiting. On 24 rows both
// status lines stay in view and the scrolling region shows 22 of its 23 rows; a smaller terminal gets
// a one-line notice instead. A change of size (SIGWINCH, or found at the next paint) repaints. The
// terminal is put back by end(), by the destructor and by restore_all_terminals() at any exit; where
// painting used the terminal's alternate screen, end() then writes the last page shown as plain text
// on the normal screen, so that it stays readable after the door has gone.
class NcursesConsole : public ConsoleDisplay, public Keyboard {
 public:
  // Starts curses on the terminal of `in` and `out` (closed at the end when `owned`), in a UTF-8
  // locale. Null with `reason` when curses cannot use the terminal (TERM unset or unknown), or when a
  // console is painted already.
  static std::unique_ptr<NcursesConsole> start(std::FILE* in, std::FILE* out, bool owned, std::string& reason);
  ~NcursesConsole() override;
  NcursesConsole(const NcursesConsole&) = delete;
  NcursesConsole& operator=(const NcursesConsole&) = delete;

  void show(const ConsoleModel& model) override;
  void transcript_line(std::string_view) override {}
  void beep() override;
  // The next key, or nothing; keys the door has no use for are skipped. Once curses has nothing left,
  // it is asked again only when one poll() shows input, or half a second later for a change of size.
  std::optional<KeyPress> next_key() override;
  // The descriptor keys arrive on, for poll().
  int poll_fd() const;
  // The descriptor that becomes readable when the terminal changes size, for poll().
  int resize_fd() const;
  // Ends curses and puts the terminal back, then writes the last page where it would be lost; idempotent.
  void end();

 private:
  NcursesConsole(screen* curses_screen, std::unique_ptr<ResizeWatcher> resize, std::FILE* in, std::FILE* out,
                 bool owned);
  void follow_terminal_size();
  void paint();
  void paint_model();
  void paint_notice();
  void write_last_page();
  void set_up_colours();

  screen* screen_;
  std::unique_ptr<ResizeWatcher> resize_;
  std::FILE* in_;
  std::FILE* out_;
  bool owned_;
  bool ended_ = false;
  bool drained_ = false;  // curses returned no key at the last look and holds none back
  std::chrono::steady_clock::time_point next_look_{};
  bool bright_colours_ = false;  // 16 colour pairs per background, else bold for bright
  bool alternate_screen_ = false;  // the terminal paints on a screen of its own and gives it up at the end
  bool notice_shown_ = false;      // the terminal was too small at the last paint
  int restore_ticket_ = 0;
  std::unique_ptr<ConsoleModel> last_;  // repainted when the terminal changes size
};

// The model's rows that a terminal of `terminal_rows` shows, top to bottom: all 25, or on 24 rows the
// status lines and 22 rows of the scrolling region, leaving out its bottom row while that is blank and
// without the cursor (the region is still filling), else its top row (the oldest line).
std::vector<int> rows_shown(const ConsoleModel& model, int terminal_rows);

// `rows` of the model as plain UTF-8 text, each row without its trailing blanks and ended by CR LF;
// blank rows at the end are left out.
std::string page_text(const ConsoleModel& model, const std::vector<int>& rows);

// The one line shown instead of the console on a terminal of `rows` by `columns` that is too small.
std::string size_notice(int rows, int columns);

// The key press for curses key `code` from get_wch (`function` when it said KEY_CODE_YES): a character
// of the PC set (Enter 13, Backspace 8), code 0 and the PC scan code for an extended key, or F1 to F4
// in any shift state as a function key. Nothing for a key the door has no use for.
std::optional<KeyPress> decode_curses_key(int code, bool function);

}  // namespace tavolen
