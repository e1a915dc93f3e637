// A simulated caller on a pseudo-terminal: starts the door with the terminal's slave side as its COM
// port, records every byte the door sends (with the moment it arrived), sends keys, waits for patterns
// and for the door's end, all with deadlines.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavolen::caller {

// The clock of every timestamp and deadline.
using Clock = std::chrono::steady_clock;
// Durations given to the session.
using Millis = std::chrono::milliseconds;

// Where the door's standard input, output and error go.
enum class ConsoleMode {
  inherit,   // the caller's own (the sysop console shows live in the user's terminal)
  null,      // /dev/null
  file,      // output appended to `console_file`, input from /dev/null
  capture,   // output through a pipe into console_output(), input from /dev/null
  terminal,  // a second pseudo-terminal (80 by 25 unless the launch says) as the door's own terminal:
             // output into console_output(), keys by send_console()
  named_terminal,  // the same terminal named by TAVOLEN_CONSOLE, standard input and output /dev/null
};

// How the door reaches the caller's line.
enum class LineRoute {
  device,      // it opens the slave side by the path in the port variable, as a serial port (raw already)
  stdio,       // it has the line as standard input and output and controlling terminal, cooked, as a BBS
               // host with standard I/O doors hands it over; the port variable says "stdio"
  descriptor,  // it has the line open as descriptor `line_fd` and as controlling terminal, cooked; the
               // port variable says "fd:N"
};

// How to start the door.
struct DoorLaunch {
  std::vector<std::string> argv;                                 // program path, then its arguments
  std::filesystem::path working_dir;                             // empty: the caller's own
  std::string port_variable = "TAVOLEN_COM1";                    // names the line for the door
  std::vector<std::pair<std::string, std::string>> environment;  // further variables, set or replaced
  ConsoleMode console = ConsoleMode::inherit;                    // see ConsoleMode
  std::filesystem::path console_file;                            // for ConsoleMode::file
  unsigned short console_rows = 25;                              // the console terminal's size
  unsigned short console_columns = 80;
  // See LineRoute. Off the device route the console is the door's standard error, which
  // TAVOLEN_CONSOLE names (unless it is set already), since its standard output is not free.
  LineRoute line = LineRoute::device;
  int line_fd = 3;  // for LineRoute::descriptor: 3 or above
};

// One piece of traffic on the caller's line, in either direction.
struct TrafficEvent {
  Clock::time_point when;  // arrival (door to caller) or end of the write (caller to door)
  bool from_door;          // direction
  std::size_t offset;      // door to caller: where `bytes` start in received(); else received().size() then
  std::string bytes;       // the bytes themselves
};

// How the door ended.
struct ExitStatus {
  bool exited = false;  // true: normal exit with `code`; false: ended by `signal`
  int code = 0;         // exit status when `exited`
  int signal = 0;       // terminating signal otherwise
  long peak_memory_kib = 0;  // the door's largest resident set, in KiB
  // "exit status 0" or "killed by signal 9 (Killed)".
  std::string text() const;
  // True for a normal exit with status `expected`.
  bool is(int expected) const { return exited && code == expected; }
};

// Descriptors that the door gets on 0, 1 and 2 (-1: the caller's own), and the terminals to set up.
struct ChildStdio {
  int input = -1;
  int output = -1;
  std::string terminal_path;  // ConsoleMode::terminal: opened after setsid() to become the controlling tty
  int line = -1;              // off the device route: the line's slave side, made the controlling tty
  int line_fd = -1;           // ... and where the door gets it: 0 for standard input and output, or N
};

class CallerSession {
 public:
  // Opens the pseudo-terminal pair, slave side raw; throws std::system_error when that fails.
  CallerSession();
  // Hangs up and ends a door that still runs (SIGTERM, then SIGKILL), closing every descriptor.
  ~CallerSession();
  CallerSession(const CallerSession&) = delete;
  CallerSession& operator=(const CallerSession&) = delete;

  // The slave side's path, which the door receives in its port variable.
  const std::string& port_path() const { return port_path_; }
  // Starts the door; throws std::system_error when it cannot be started (exec failure included).
  void start(const DoorLaunch& launch);
  // The door's process id, -1 before start().
  pid_t pid() const { return pid_; }
  // The moment start() forked the door.
  Clock::time_point started_at() const { return started_at_; }

  // Sends bytes to the door, draining its output meanwhile; false when not all were taken in `timeout`
  // (or the line is hung up).
  bool send(std::string_view bytes, Millis timeout = Millis(5000));
  // Waits until `pattern` is received at or after the search mark, then moves the mark behind it and
  // returns where the match starts; nothing on timeout, or once the door has ended and sent it all.
  std::optional<std::size_t> wait_for(std::string_view pattern, Millis timeout);
  // Waits for the first of `patterns` to be received at or after the search mark; moves the mark behind
  // it and returns which pattern it was; nothing on timeout, or once the door has ended and sent it all.
  std::optional<std::size_t> wait_for_any(const std::vector<std::string_view>& patterns, Millis timeout);
  // Keeps receiving for `duration` (a pause that records what arrives).
  void pump_for(Millis duration);
  // True when nothing arrives within `duration`; returns early at the first byte.
  bool quiet_for(Millis duration);
  // Receives until the line has been silent for `quiet` (true), or `limit` has passed (false). A caller
  // settles before each key: the door drops what arrives before it is ready to read a command.
  bool settle(Millis quiet, Millis limit);
  // Closes the master side: the door sees its carrier drop.
  void hang_up();
  bool hung_up() const { return master_fd_ < 0; }

  // Sends bytes to the sysop console (the terminal modes only); false otherwise or on timeout.
  bool send_console(std::string_view bytes, Millis timeout = Millis(2000));
  // Gives the console terminal a new size, as a terminal window does when dragged (the terminal modes
  // only; the kernel tells the door by SIGWINCH where it is the door's own terminal); false otherwise.
  bool resize_console(unsigned short rows, unsigned short columns);
  // The console terminal's path (the terminal modes only).
  const std::string& console_path() const { return console_path_; }

  // Waits for the door to end; its status, or nothing on timeout.
  std::optional<ExitStatus> wait_exit(Millis timeout);
  // The door's status once it has ended.
  const std::optional<ExitStatus>& exit_status() const { return exit_; }
  // Ends a door that still runs: SIGTERM, `grace`, then SIGKILL.
  ExitStatus terminate(Millis grace = Millis(2000));

  // Every byte received from the door, in order.
  const std::string& received() const { return received_; }
  // Every piece of traffic, in time order.
  const std::vector<TrafficEvent>& traffic() const { return traffic_; }
  // What the door wrote on its console (capture and terminal modes).
  const std::string& console_output() const { return console_; }
  // Total bytes sent to the door.
  std::size_t bytes_sent() const { return bytes_sent_; }
  // Where wait_for() starts looking.
  std::size_t mark() const { return mark_; }
  void set_mark(std::size_t offset) { mark_ = offset; }

  // Writes received() to `path`; false when that fails.
  bool save_received(const std::filesystem::path& path) const;
  // Writes the traffic as text lines (seconds since start, direction, escaped bytes); false on failure.
  bool save_timeline(const std::filesystem::path& path) const;
  // Writes one line per send to the door: how many bytes had been received then (what the caller had
  // seen when it acted), a blank and the bytes sent, escaped; false on failure.
  bool save_marks(const std::filesystem::path& path) const;

 private:
  // Opens what ConsoleMode asks for: the door's descriptors, and this side's console descriptors.
  ChildStdio prepare_console(const DoorLaunch& launch);
  // Throws when the started door reports through `report_fd` that exec() failed.
  void check_started(int report_fd, const std::string& program);
  // Polls every open descriptor until `done()` holds or `deadline` passes; returns done().
  template <class Done>
  bool pump_until(Clock::time_point deadline, Done done);
  // One poll() of at most `timeout_ms`, then the reads, writes and reaping that it allows.
  void poll_once(int timeout_ms);
  void read_master();
  void read_console();
  void write_pending();
  void write_console_pending();
  void reap(bool block);
  // Reads what the door left on the line and the console until both stay silent for a moment.
  void drain_after_exit();
  // True once the door has ended, its output is all read and nothing waits to be written.
  bool settled() const;
  void close_console();

  std::string port_path_;
  int master_fd_ = -1;
  int slave_fd_ = -1;          // kept open so that the master never reads as hung up before the door opens
  termios cooked_{};           // the slave side's settings as the kernel made it, before it was made raw
  int console_fd_ = -1;        // the pipe's read end or the console terminal's master
  int console_slave_fd_ = -1;  // the console terminal's slave, kept open like slave_fd_
  bool console_writable_ = false;
  std::string console_path_;   // the console terminal's slave side
  int pid_fd_ = -1;  // process descriptor of the door, -1 where the kernel has none
  pid_t pid_ = -1;
  Clock::time_point started_at_{};
  std::optional<ExitStatus> exit_;
  bool drained_ = false;  // drain_after_exit() has run
  std::string received_;
  std::string console_;
  std::string pending_;          // bytes still to write to the door
  std::string console_pending_;  // bytes still to write to the console terminal
  std::vector<TrafficEvent> traffic_;
  std::size_t mark_ = 0;
  std::size_t bytes_sent_ = 0;
};

// Bytes as readable text: printable ASCII as is, "\r", "\n", "\f", "\e", "\\" and "\xHH" otherwise.
std::string escape_bytes(std::string_view bytes);
// The reverse of escape_bytes(), also taking "\t", "\0", "\;" and "\s" (a blank); nothing for a bad escape.
std::optional<std::string> unescape_bytes(std::string_view text);

}  // namespace tavolen::caller
