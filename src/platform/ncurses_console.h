// The local console painted on a terminal with ncurses, and the sysop's keyboard read from it.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/console_display.h"
#include "platform/console_model.h"
#include "platform/keyboard.h"

struct screen;  // ncurses' SCREEN, kept out of every other file

namespace tavolen {

// Paints the 80 by 25 model at the top left of a terminal (PC colours, blinking, every byte as its
// PC glyph so that no byte reaches the terminal raw) and reads keys without waiting. The terminal is
// put back by end(), by the destructor and by restore_all_terminals() at any exit.
class NcursesConsole : public ConsoleDisplay, public Keyboard {
 public:
  // Starts curses on the terminal of `in` and `out` (closed at the end when `owned`), in a UTF-8
  // locale. Null with `reason` when curses cannot use the terminal (TERM unset or unknown).
  static std::unique_ptr<NcursesConsole> start(std::FILE* in, std::FILE* out, bool owned, std::string& reason);
  ~NcursesConsole() override;
  NcursesConsole(const NcursesConsole&) = delete;
  NcursesConsole& operator=(const NcursesConsole&) = delete;

  void show(const ConsoleModel& model) override;
  void transcript_line(std::string_view) override {}
  void beep() override;
  // The next key, or nothing; keys the door has no use for are skipped.
  std::optional<KeyPress> next_key() override;
  // The descriptor keys arrive on, for poll().
  int poll_fd() const;
  // Ends curses and puts the terminal back; idempotent.
  void end();

 private:
  NcursesConsole(screen* curses_screen, std::FILE* in, std::FILE* out, bool owned);
  void paint();
  void set_up_colours();

  screen* screen_;
  std::FILE* in_;
  std::FILE* out_;
  bool owned_;
  bool ended_ = false;
  bool bright_colours_ = false;  // 16 colour pairs per background, else bold for bright
  int restore_ticket_ = 0;
  std::unique_ptr<ConsoleModel> last_;  // repainted when the terminal changes size
};

// The key press for curses key `code` from get_wch (`function` when it said KEY_CODE_YES): a character
// of the PC set (Enter 13, Backspace 8), code 0 and the PC scan code for an extended key, or F1 to F4
// in any shift state as a function key. Nothing for a key the door has no use for.
std::optional<KeyPress> decode_curses_key(int code, bool function);

}  // namespace tavolen
