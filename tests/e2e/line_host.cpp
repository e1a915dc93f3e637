/*
 * Runs the door program as a child process and plays the BBS host at the other end of its line,
 * which is a pseudo-terminal, a pair of pipes or a socket pair. The constructor makes the pipes or
 * sockets, start() adds the pseudo-terminals and forks, and spawn() wires the descriptors and
 * environment in the child. The reading methods then differ only in pace and stop condition: they
 * go through read_some(), which appends to `received` and drains the console, while reap() records
 * the exit status and time. Wrapper, command and error settings are read during start(), so they
 * must be set before it.
 */
#include "line_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "door_node.h"

namespace tavolen::e2e {

namespace {

constexpr auto pace = HostMillis(100);  // a throttled host reads this often
constexpr auto quiet_after_end = HostMillis(100);

// Milliseconds left until `deadline`, at least 0.
int left_until(HostClock::time_point deadline) {
  // Rounded up, so that 0.3 ms left gives a poll of 1 ms rather than a busy loop of polls with 0.
  auto left = std::chrono::ceil<HostMillis>(deadline - HostClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A new pseudo-terminal's master, non-blocking; its slave's path in `slave`.
int open_master(std::string& slave) {
  // Close-on-exec keeps the master out of the door; a copy there would hold the line open after
  // the host closes its own.
  int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) throw std::runtime_error("no pseudo-terminal");
  slave = ::ptsname(fd);
  set_nonblocking(fd);
  return fd;
}

// Writes all of `bytes` to `fd`, waiting for room.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && errno == EAGAIN) {
      pollfd watch{fd, POLLOUT, 0};
      ::poll(&watch, 1, 1000);
    } else if (!(put < 0 && errno == EINTR)) {
      // Any other error, such as a line already closed, drops the remaining bytes without telling
      // the caller.
      return;
    }
  }
}

}  // namespace

LineHost::LineHost(Route route) : route_(route) {
  if (route == Route::stdio || route == Route::telnet_stdio) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("no pipes");
    door_in_ = in[0];
    ours_write_ = in[1];
    ours_ = out[0];
    door_out_ = out[1];
    ::fcntl(ours_, F_SETFD, FD_CLOEXEC);
    ::fcntl(ours_write_, F_SETFD, FD_CLOEXEC);
    set_nonblocking(ours_);
  } else if (route == Route::socket || route == Route::telnet) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("no socket pair");
    ours_ = pair[0];
    // One descriptor serves both directions here, so door_out_ must be reset before both fields
    // are closed, or the same number would be closed twice.
    door_in_ = door_out_ = pair[1];
    ::fcntl(ours_, F_SETFD, FD_CLOEXEC);
    set_nonblocking(ours_);
  }
}

LineHost::~LineHost() {
  // Once reap() has collected the status, the pid may belong to another process, so only an
  // uncollected child is killed.
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (door_out_ == door_in_) door_out_ = -1;
  for (int* fd : {&ours_, &ours_write_, &door_in_, &door_out_, &console_}) close_fd(*fd);
}

void LineHost::start(const NodeDir& node, std::vector<std::pair<std::string, std::string>> environment,
                     bool keyboard) {
  node.write_files();
  std::string port = route_ == Route::stdio          ? "stdio"
                     : route_ == Route::telnet_stdio ? "telnet:stdio"
                     : route_ == Route::socket       ? "fd:3"
                                                     : "telnet:3";
  // For a device the port chosen above is overwritten with the slave's path.
  if (route_ == Route::device) ours_ = open_master(port);
  std::string console = (node.root / "CONSOLE.TXT").string();
  if (keyboard) {
    console_ = open_master(console);
    winsize size{25, 80, 0, 0};
    ::ioctl(console_, TIOCSWINSZ, &size);
    environment.emplace_back("TERM", "xterm");
  }
  spawn(node, environment, port, console);
  // The child has its own copies by now. The host must give up the door's ends, or it would never
  // see end of file when the door exits.
  if (door_out_ == door_in_) door_out_ = -1;
  close_fd(door_in_);
  close_fd(door_out_);
}

void LineHost::spawn(const NodeDir& node, const std::vector<std::pair<std::string, std::string>>& environment,
                     const std::string& port, const std::string& console) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("no fork");
  if (pid_ > 0) return;
  int null = ::open("/dev/null", O_RDWR);
  bool on_stdio = route_ == Route::stdio || route_ == Route::telnet_stdio;
  int line_out = on_stdio ? door_out_ : door_in_;
  // Errors::line sends standard error down the caller's line, mixed with the door's output.
  int error_fd = errors == Errors::line ? line_out : null;
  if (errors == Errors::file) error_fd = ::open(errors_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::dup2(on_stdio ? door_in_ : null, 0);
  ::dup2(on_stdio ? door_out_ : null, 1);
  ::dup2(error_fd, 2);
  if (route_ == Route::socket || route_ == Route::telnet) ::dup2(door_in_, 3);
  if (::chdir(node.root.c_str()) != 0) ::_exit(127);
  ::setenv("TAVOLEN_COM1", port.c_str(), 1);
  ::setenv("TAVOLEN_CONSOLE", console.c_str(), 1);
  // Set after the two variables above, so a test's own pairs can override them.
  for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
  std::vector<std::string> words = wrapper;
  if (command.empty()) words.insert(words.end(), {TAVOLEN_BINARY, "node.cfg"});
  else words.insert(words.end(), command.begin(), command.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must not change from here to execv.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// True once the door has ended (noting when and how).
bool LineHost::reap() {
  if (status_ >= 0) return true;
  int status = 0;
  if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // This is when the end was noticed, not when it happened; under read_at() it can be about one
  // pace late.
  ended_at_ = HostClock::now();
  // Death by a signal is reported as a shell does: SIGTERM, 15, gives 143.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// Waits until `deadline` for bytes and reads at most `most` of them; false when none came.
bool LineHost::read_some(HostClock::time_point deadline, std::size_t most) {
  // A descriptor of -1 is skipped by poll, so with `most` at 0 this only waits and serves the
  // console, leaving the line's bytes unread.
  pollfd fds[2] = {{most > 0 ? ours_ : -1, POLLIN, 0}, {console_, POLLIN, 0}};
  ::poll(fds, 2, left_until(deadline));
  if (fds[1].revents) drain_console();
  if (ours_ < 0 || most == 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return false;
  char buffer[4096];
  ssize_t got = ::read(ours_, buffer, std::min(most, sizeof buffer));
  if (got <= 0) return false;
  received.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// The console's paint is read and thrown away, so that it never holds the door up.
void LineHost::drain_console() {
  char buffer[4096];
  // Ends only because open_master() made the console non-blocking.
  while (console_ >= 0 && ::read(console_, buffer, sizeof buffer) > 0) {
  }
}

bool LineHost::read_until(std::string_view pattern, HostMillis timeout) {
  auto deadline = HostClock::now() + timeout;
  while (received.find(pattern, mark_) == std::string::npos) {
    if (HostClock::now() >= deadline) return false;
    read_some(std::min(deadline, HostClock::now() + pace), 4096);
  }
  // The next search starts behind this match, so a prompt that appears twice must really arrive
  // twice. After a timeout the mark stays put.
  mark_ = received.find(pattern, mark_) + pattern.size();
  return true;
}

void LineHost::read_at(double bytes_per_second, HostMillis duration) {
  auto end = HostClock::now() + duration;
  for (auto tick = HostClock::now(); tick < end; tick += pace) {
    // At 3840 bytes per second each 100 ms tick may read 384 bytes; at 0 nothing is read and the
    // line fills up.
    auto budget = static_cast<std::size_t>(bytes_per_second * std::chrono::duration<double>(pace).count());
    while (budget > 0) {
      std::size_t before = received.size();
      if (!read_some(HostClock::now(), budget)) break;
      budget -= received.size() - before;
    }
    while (HostClock::now() < tick + pace) read_some(tick + pace, 0);
    reap();
  }
}

int LineHost::read_to_end(HostMillis timeout) {
  auto deadline = HostClock::now() + timeout;
  for (;;) {
    // Reaping comes before reading, so bytes written just before the exit are still collected: the
    // status is returned only after a read that follows the end finds nothing.
    bool ended = reap();
    bool got = read_some(std::min(deadline, HostClock::now() + (ended ? quiet_after_end : pace)), 4096);
    if (ended && !got) return status_;
    if (HostClock::now() >= deadline) return -1;
  }
}

int LineHost::read_bytewise_until_exit(HostMillis timeout) {
  auto deadline = HostClock::now() + timeout;
  while (!reap()) {
    if (HostClock::now() >= deadline) return -1;
    // One byte at a time leaves output waiting in the line, and nothing more is read once the exit
    // is seen.
    read_some(std::min(deadline, HostClock::now() + HostMillis(5)), 1);
  }
  return status_;
}

void LineHost::send(std::string_view bytes) { write_all(ours_write_ >= 0 ? ours_write_ : ours_, bytes); }

std::size_t LineHost::flood(std::string_view chunk, HostMillis duration) {
  const int fd = ours_write_ >= 0 ? ours_write_ : ours_;
  // The descriptor stays non-blocking afterwards; send() copes because write_all() waits on
  // EAGAIN.
  set_nonblocking(fd);
  std::size_t sent = 0;
  for (auto end = HostClock::now() + duration; HostClock::now() < end && !reap();) {
    ssize_t put = ::write(fd, chunk.data(), chunk.size());
    if (put > 0) sent += static_cast<std::size_t>(put);
    if (put < 0 && errno != EAGAIN && errno != EINTR) break;
    if (put < 0) {
      pollfd room{fd, POLLOUT, 0};
      ::poll(&room, 1, 10);
    }
    // The door's output is emptied between writes, so that it does not block on a full line and
    // stop taking keys.
    while (read_some(HostClock::now(), 65536)) {
    }
  }
  return sent;
}

long LineHost::peak_memory_kib() const {
  // The proc entry is gone once the child is reaped, so the peak must be asked for while the door
  // runs.
  if (status_ >= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

void LineHost::press(std::string_view keys) { write_all(console_, keys); }

void LineHost::signal(int number) { ::kill(pid_, number); }

std::string long_screen(std::size_t bytes) {
  std::string screen;
  char line[96];
  // Each line is 55 bytes and the last one is kept whole: 273600 bytes asked for gives 4975 lines,
  // 273625 bytes. The running number at the end makes lines differ, so a lost or repeated one
  // shows in a comparison.
  for (int n = 0; screen.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "!|c%02X|L%04d%04d%04d%04d|R%04d%04d%04d%04d|o0000%06d\r\n", n % 16,
                  n % 640, n % 350, (n * 7) % 640, (n * 3) % 350, n % 500, n % 300, n % 600, n % 320, n);
    screen += line;
  }
  return screen;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so doubling 0xFF does not match its own output:
  // FF becomes FF FF and stops there.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool tour(LineHost& host, const std::vector<std::string>& keys) {
  const std::string after[] = {fake::query,        fake::menu_end, fake::chooser_end, fake::enter_prompt,
                               fake::chooser_end,  fake::menu_end, fake::enter_prompt, fake::menu_end};
  // Each key answers the prompt at the same index, so exactly eight are needed; any other count
  // fails before anything is sent.
  if (keys.size() != std::size(after)) return false;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (!host.read_until(after[k])) return false;
    host.send(keys[k]);
  }
  return host.read_to_end() == 0;
}

}  // namespace tavolen::e2e
