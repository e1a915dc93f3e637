// The local console service: the screen model, its display and the console's number formats.
#pragma once

#include <string>
#include <string_view>

#include "platform/console_display.h"
#include "platform/console_model.h"

namespace tavolen {

// The console's number format: a blank (or "-"), the digits, one trailing blank.
std::string format_number(long value);
// A real number in its shortest form, framed as format_number frames a whole number (".5", "2.42").
std::string format_real(double value);
// The "#.##" template: one digit, the point, two decimals, rounded; "%" in front when it does not fit.
std::string format_template(double value);

class LocalConsole {
 public:
  explicit LocalConsole(ConsoleDisplay& display) : display_(display) {}

  // Prints at the cursor in the current colours; with `line_end` the cursor then goes to the next row.
  void print(std::string_view bytes, bool line_end);
  void tab_to(int column);
  void set_colours(int foreground, int background = -1);
  void set_view_port(int top, int bottom);
  void clear_view_port();
  void move_cursor(int row, int column, bool visible);
  void beep() { display_.beep(); }
  // Hands an unfinished transcript line over, as at the end of the program.
  void flush();
  // Opens the session in the transcript with `line`, once; the lines so far follow it.
  void open_session(std::string_view line);
  // Closes the session in the transcript with `line`, after any unfinished line.
  void close_session(std::string_view line);
  bool session_opened() const { return session_opened_; }
  // Hands DOOR.SYS line 4, the node number, to the display, whose transcript may mark lines with it.
  void mark_node(std::string_view node_number) { display_.mark_node(node_number); }

  const ConsoleModel& model() const { return model_; }

 private:
  bool in_status_line() const;
  void changed() { display_.show(model_); }

  ConsoleDisplay& display_;
  ConsoleModel model_;
  std::string pending_line_;  // transcript text of the scrolling region since its last line end
  bool session_opened_ = false;
};

}  // namespace tavolen
