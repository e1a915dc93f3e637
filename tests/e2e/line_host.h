// A BBS host's end of the caller's line, for the end-to-end tests of how the door behaves on it: the
// host reads what the door sends at any pace it likes (at once, at modem speed, one byte per read, not
// at all), on a pseudo-terminal, a pair of pipes or a socket.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "node_dir.h"

namespace tavolen::e2e {

using HostClock = std::chrono::steady_clock;
using HostMillis = std::chrono::milliseconds;

// How the host hands the caller's line to the door.
enum class Route {
  device,  // a pseudo-terminal's slave, opened by the door as its COM port
  stdio,   // two pipes as the door's standard input and output
  socket,  // one end of a socket pair as descriptor 3, "fd:3"
  telnet,  // the same as "telnet:3"
  telnet_stdio,  // two pipes as for stdio, "telnet:stdio"
};

// Where the door's standard error goes.
enum class Errors {
  null,  // /dev/null
  file,  // appended to LineHost::errors_file
  line,  // the caller's line too, as a host that hands every descriptor over to the caller
};

class LineHost {
 public:
  explicit LineHost(Route route);
  ~LineHost();
  LineHost(const LineHost&) = delete;
  LineHost& operator=(const LineHost&) = delete;

  // Starts the door in `node` with `environment` added. With `keyboard`, the sysop's console is a
  // second pseudo-terminal (F-keys by press()); else its transcript goes to `node`'s CONSOLE.TXT.
  void start(const NodeDir& node, std::vector<std::pair<std::string, std::string>> environment = {},
             bool keyboard = false);
  // Reads at once until `pattern` has come after the search mark, then moves the mark behind it.
  bool read_until(std::string_view pattern, HostMillis timeout = HostMillis(5000));
  // Reads for `duration` at `bytes_per_second` (0: not at all), a tenth of a second's worth at a time.
  void read_at(double bytes_per_second, HostMillis duration);
  // Reads at once until the door has ended and nothing more comes; its exit status or -1 on timeout.
  int read_to_end(HostMillis timeout = HostMillis(5000));
  // Reads one byte per read, as a host that copies the line byte by byte, and stops reading the moment
  // the door's process has ended; its exit status or -1 on timeout.
  int read_bytewise_until_exit(HostMillis timeout = HostMillis(5000));
  // Sends the caller's bytes to the door.
  void send(std::string_view bytes);
  // Sends `chunk` again and again for `duration`, as fast as the line takes it, reading what the door
  // sends meanwhile; the bytes that went.
  std::size_t flood(std::string_view chunk, HostMillis duration);
  // The door's peak resident memory so far in KiB (VmHWM); -1 once it has ended.
  long peak_memory_kib() const;
  // Sends keys to the console terminal.
  void press(std::string_view keys);
  void signal(int number);
  // The moment the door's process was seen to end.
  HostClock::time_point ended_at() const { return ended_at_; }

  std::string received;
  std::vector<std::string> wrapper;  // a program (and its arguments) that runs the door, such as strace
  // The program and its arguments run instead of the door with "node.cfg", such as the host wrapper.
  std::vector<std::string> command;
  Errors errors = Errors::null;
  std::string errors_file;  // for Errors::file

 private:
  void spawn(const NodeDir& node, const std::vector<std::pair<std::string, std::string>>& environment,
             const std::string& port, const std::string& console);
  bool read_some(HostClock::time_point deadline, std::size_t most);
  void drain_console();
  bool reap();

  Route route_;
  int ours_ = -1;         // the host's end: the master, the socket, or the pipe the door writes into
  int ours_write_ = -1;   // where the host writes the caller's bytes, when not `ours_`
  int door_in_ = -1, door_out_ = -1;  // the door's ends, closed here once it has started
  int console_ = -1;      // the console terminal's master
  pid_t pid_ = -1;
  int status_ = -1;
  HostClock::time_point ended_at_{};
  std::size_t mark_ = 0;
};

// A screen file of about `bytes` bytes, lines of RIPscrip drawing commands.
std::string long_screen(std::size_t bytes);

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// Plays a whole session on `host` (the query answered, screen A and Enter, the credits and Enter, Q),
// one key of the eight in `keys` after each of the door's screens; true when every screen came and
// the door ended with status 0.
bool tour(LineHost& host, const std::vector<std::string>& keys);

}  // namespace tavolen::e2e
