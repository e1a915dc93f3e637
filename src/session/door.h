// The door's running context: the session record, the platform services, and the pending-event check
// that runs before every step.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/local_console.h"
#include "platform/platform.h"
#include "platform/serial_link.h"
#include "platform/text_file.h"
#include "session/session_state.h"

namespace tavolen {

// The events that interrupt the door between two steps.
enum class Event { carrier_lost, f1, f2, f3, f4, stop };
constexpr int event_count = 6;

// Thrown to end the program: unwinds every routine to the entry, which returns `status`.
struct SessionEnd {
  int status;
};

class Door;
using Handler = void (*)(Door&);
struct ClosingRendition;

class Door {
 public:
  explicit Door(Platform& platform);

  SessionState state;
  DropFileLines drop_file_lines;
  ScreenList screen_list;
  Text command_key;
  Text drop_file_dir;
  int stop_signal = 0;  // the signal that asked the door to stop, for the stop handler
  // How the session is ending, for the transcript's closing line: set by the routine or handler that
  // ends it ("the caller quit", "carrier lost"); empty for an orderly return without a note.
  Text ending;
  // What the closing lines, a failure's notice and the inactivity warning send for the session's
  // rendition (see closing_rendition.h): set with the rendition; none yet means RIPscrip's.
  const ClosingRendition* closing_rendition = nullptr;

  // --- Event checks ---
  // The pending-event check: takes what the keyboard, the signals and the link have raised, and enters the
  // handler of the oldest pending event unless the error trap is running or that event's handler is.
  void step();
  // Binds `event` to `handler`; a pending event without a handler waits until it has one.
  void bind(Event event, Handler handler);
  // From now on F1 to F4 are taken from the keyboard as events instead of keys.
  void enable_function_keys() { function_keys_enabled_ = true; }
  // Queues `event` once: a second raise while one is pending adds nothing.
  void raise(Event event);
  // The error trap has started: nothing is dispatched from now on.
  void enter_trap() { trap_active_ = true; }
  bool trap_active() const { return trap_active_; }
  bool event_pending() const { return !pending_.empty(); }
  // Ends the program with `status`; never returns.
  [[noreturn]] void end_program(int status);

  // --- Serial link: each call is a step ---
  void open_caller_port(int port, std::int16_t& interrupt_line, int data_bits, int parity,
                        std::int32_t speed, int flow_control, int fossil);
  void set_carrier_watch(int mode);
  void send_to_caller(std::string_view text);
  bool caller_input_waiting();
  int read_caller_byte();
  void discard_caller_input();
  void set_dtr(int value);
  void close_caller_port();

  // --- Local console: each call is a step ---
  void print(std::string_view text);                    // the cursor stays behind the text
  void print_line(std::string_view text = {});          // then a line end
  void print_number(long value);                         // " 10 ", "-5 "
  void print_template(double value);                     // "#.##"
  void tab_to(int column);
  void set_colours(int foreground, int background = -1);
  void set_view_port(int top, int bottom);
  void clear_view_port();
  int cursor_row();
  int cursor_column();
  void move_cursor(int row, int column, bool visible);
  void beep();
  // The next local key without waiting: empty, one character, or code 0 and a scan code.
  std::string read_key();
  // Waits `seconds`; a local key press (left for the next read) or a pending event ends it early.
  void pause(int seconds);

  // --- Clock ---
  double clock();             // seconds since midnight
  std::string time_text();    // "HH:MM:SS"
  std::string date_text();    // "MM-DD-YYYY"
  // Blocks until the caller or the keyboard has something, an event is raised, or `seconds` pass.
  void wait_for_input(double seconds);

  // --- Files: each call is a step ---
  // The named file open for reading by lines; it stays open until its reader is closed or goes.
  TextFileReader open_text_file(std::string_view dos_name, LineEnds ends);
  // A file named by the gallery (the screen list, a screen) open for reading by lines, as
  // open_text_file(), found only below the working directory.
  TextFileReader open_gallery_text_file(std::string_view dos_name, LineEnds ends);
  // What a name from the gallery stands for; `outside` when it leads out of the working directory.
  FileKind gallery_file_kind(std::string_view dos_name);
  // Closes a file that open_text_file() opened.
  void close_file(TextFileReader& file);
  void append_to_file(std::string_view dos_name, std::string_view bytes);
  bool normal_file_exists(std::string_view dos_name);
  // A file read is open only inside the routine that reads it, and is closed when that routine is left
  // for whatever reason, so nothing stays open to close here.
  void close_all_files() { step(); }

  // What the sysop set up for callers without RIPscrip.
  const PictureSettings& picture_settings() const { return platform_.pictures; }

  const ConsoleModel& console_model() const { return console_.model(); }
  LocalConsole& console() { return console_; }
  SerialLink& link() { return link_; }

 private:
  void collect_keys();
  void collect_signals();
  void flush_line(double limit_seconds);
  void wait_while_held(double limit_seconds);
  bool handler_running(Event event) const { return running_[static_cast<int>(event)]; }
  bool key_waiting();
  bool dispatchable_pending() const;

  Platform& platform_;
  LocalConsole console_;
  SerialLink link_;
  std::deque<Event> pending_;
  std::deque<std::string> keys_;
  std::array<Handler, event_count> handlers_{};
  std::array<bool, event_count> running_{};
  bool function_keys_enabled_ = false;
  bool trap_active_ = false;
  int watch_mode_ = 1;
};

// Seconds from `earlier` to `later` on the clock that restarts each midnight: a negative difference
// gains a day, so a session that runs past midnight counts on.
double seconds_between(double earlier, double later);

}  // namespace tavolen
