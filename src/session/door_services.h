// The services facade: the door's console, caller's line, clock and files, where every call is a step
// of the event runtime before it does its work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/local_console.h"
#include "platform/platform.h"
#include "platform/serial_link.h"
#include "platform/text_file.h"
#include "session/event_runtime.h"

namespace tavolen {

// Thrown to end the program: unwinds every routine to the entry, which returns `status`.
struct SessionEnd {
  int status;
};

class DoorServices {
 public:
  // The services of `platform`, each call a step of `events`.
  DoorServices(Platform& platform, EventRuntime& events);

  // Ends the program with `status`; never returns.
  [[noreturn]] void end_program(int status);

  // --- Serial link: each call is a step ---
  // Opens the requested port (port 0: none, a local session); one that cannot be opened is a failure.
  void open_caller_port(const PortRequest& request);
  // Whether a lost carrier raises the carrier-lost event from now on.
  void set_carrier_watch(CarrierWatch watch);
  // Sends the bytes; while the line holds them back the events are checked as between two steps.
  void send_to_caller(std::string_view text);
  // True when the caller has sent a byte not yet read, once everything sent before has gone out.
  bool caller_input_waiting();
  // The caller's oldest unread byte, 0 when there is none.
  int read_caller_byte();
  // Drops every byte the caller sent that is not yet read.
  void discard_caller_input();
  // Drops DTR, which hangs the caller up, once what was sent has gone out.
  void drop_dtr();
  // Releases the port once what was sent has gone out: at once after a lost carrier, quickly for a stop.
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

  // What the sysop set up for callers without RIPscrip.
  const PictureSettings& picture_settings() const { return platform_.pictures; }
  // The font files the pictures for callers without RIPscrip draw their text with.
  FontFiles& font_files() { return platform_.fonts; }

  const ConsoleModel& console_model() const { return console_.model(); }
  LocalConsole& console() { return console_; }
  SerialLink& link() { return link_; }

 private:
  void flush_line(double limit_seconds);
  void wait_while_held(double limit_seconds);

  Platform& platform_;
  EventRuntime& events_;
  LocalConsole console_;
  SerialLink link_;
};

// Seconds from `earlier` to `later` on the clock that restarts each midnight: a negative difference
// gains a day, so a session that runs past midnight counts on.
double seconds_between(double earlier, double later);

}  // namespace tavolen
