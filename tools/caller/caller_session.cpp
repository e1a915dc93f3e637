// The simulated caller's pseudo-terminal, process and traffic handling.
#include "caller_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

// POSIX leaves this declaration to the program; door_environment() walks the list up to its null
// entry.
extern char** environ;

namespace tavolen::caller {
namespace {

// Without a process descriptor the poll wakes this often to look for the door's end.
constexpr int reap_interval_ms = 50;
// After the door has ended, the line is read until it stays silent this long.
constexpr int drain_quiet_ms = 100;
// ... but no longer than this many reads (a grandchild could hold the line and keep sending).
constexpr int max_drain_rounds = 50;
// How long the door's start may take to report an exec() failure.
constexpr int exec_report_ms = 10000;

// Throws the error in errno, saying what was being done.
[[noreturn]] void fail(const std::string& what) {
  // Reads errno here, so a caller that has to clean up first must save and restore it, as
  // open_master() does around close().
  throw std::system_error(errno, std::generic_category(), what);
}

// Closes `fd` when open and marks it closed.
void close_fd(int& fd) {
  // The -1 makes a second call do nothing. hang_up(), close_console() and the destructor rely on
  // that, since they can meet descriptors that are already closed.
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Makes reads and writes on `fd` return at once instead of waiting.
void set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  // The read loops go on until EAGAIN. On a blocking descriptor their last read() would wait for
  // the door and no timeout would hold.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) fail("fcntl O_NONBLOCK");
}

// Opens a pseudo-terminal master; returns it and fills `slave_path`.
int open_master(std::string& slave_path) {
  // O_NOCTTY keeps the terminal from becoming the caller's own controlling terminal. O_CLOEXEC
  // keeps the master out of the door, where an inherited copy would hold the line up after
  // hang_up().
  int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail("posix_openpt");
  std::array<char, 128> name{};
  if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name.data(), name.size()) != 0) {
    // close() may change errno, and fail() should report the call that went wrong.
    int saved = errno;
    ::close(fd);
    errno = saved;
    fail("grantpt/unlockpt/ptsname");
  }
  slave_path = name.data();
  return fd;
}

// Opens the slave side, keeps its first settings in `cooked` and puts it in raw mode: 8 data bits, no
// echo, no line editing, no signals.
int open_raw_slave(const std::string& path, termios& cooked) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail("open " + path);
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) fail("tcgetattr " + path);
  // Copied before cfmakeraw() changes it; start() puts these settings back when the door gets the
  // line as an open descriptor.
  cooked = tio;
  ::cfmakeraw(&tio);
  // CLOCAL ignores modem control lines and CREAD enables receiving.
  tio.c_cflag |= CLOCAL | CREAD;
  ::cfsetspeed(&tio, B38400);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) fail("tcsetattr " + path);
  return fd;
}

// A process descriptor for `pid`, -1 where the kernel offers none.
int open_pid_fd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  // On an error, such as a kernel without the call, the -1 makes poll_once() fall back to looking
  // for the door's end at short intervals.
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

// The program to execute: a name with a slash made absolute (the door starts in another directory),
// a bare name looked up in PATH.
std::string resolve_program(const std::string& name) {
  namespace fs = std::filesystem;
  // Made absolute against the caller's directory, because the child changes directory before
  // execve().
  if (name.find('/') != std::string::npos) return fs::absolute(name).string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // With "/usr/bin:/bin", 13 characters long, the first turn takes 0 to 8 and the next starts at
  // 9. There no ':' is left, so `end` is 13 and `start` becomes 14, which ends the loop.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = std::min(dirs.find(':', start), dirs.size());
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  // No directory had it. execve() does not search PATH, so its error for the bare name comes back
  // through check_started().
  return name;
}

// What the port variable says for the launch's route.
std::string port_value(const DoorLaunch& launch, const std::string& port_path) {
  switch (launch.line) {
    case LineRoute::stdio:
      return "stdio";
    case LineRoute::descriptor:
      return "fd:" + std::to_string(launch.line_fd);
    case LineRoute::device:
      break;
  }
  return port_path;
}

// The door's environment: the caller's own, with the port variable for the launch's route, the console
// terminal's name for ConsoleMode::named_terminal and the launch's variables set.
std::vector<std::string> door_environment(const DoorLaunch& launch, const std::string& port_path,
                                          const std::string& console_path) {
  std::vector<std::pair<std::string, std::string>> set = launch.environment;
  set.emplace_back(launch.port_variable, port_value(launch, port_path));
  if (launch.console == ConsoleMode::named_terminal) set.emplace_back("TAVOLEN_CONSOLE", console_path);
  // Looks at the inherited environment as well as at `set`, so a console chosen by the user's own
  // variable is not overridden by the default below.
  auto given = [&](const std::string& name) {
    return std::getenv(name.c_str()) ||
           std::any_of(set.begin(), set.end(), [&](const auto& pair) { return pair.first == name; });
  };
  if (launch.line != LineRoute::device && !given("TAVOLEN_CONSOLE"))
    set.emplace_back("TAVOLEN_CONSOLE", "/dev/stderr");
  // The function keys of the console terminal are sent as an xterm sends them.
  bool term_given =
      std::any_of(set.begin(), set.end(), [](const auto& pair) { return pair.first == "TERM"; });
  // An inherited TERM does not count as given: it describes the terminal the caller runs in, while
  // the door's console is a new one. Only a TERM in the launch's variables wins.
  bool on_terminal = launch.console == ConsoleMode::terminal || launch.console == ConsoleMode::named_terminal;
  if (on_terminal && !term_given) set.emplace_back("TERM", "xterm");
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    // Inherited entries that are set anew are left out, so that the door does not find the old
    // value first.
    bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& pair) { return pair.first == name; });
    if (!replaced) env.emplace_back(text);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  return env;
}

// Pointers for execve(): the strings' data, then a null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  // The result points into `texts`, so the strings must neither change nor go away before
  // execve(). They are taken by non-const reference because execve() wants char*.
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// In the child, after fork(): only async-signal-safe calls. Reports errno through `report` on failure.
[[noreturn]] void exec_child(const char* program, char** argv, char** envp, const char* dir,
                             const ChildStdio& stdio, int report) {
  // Signal masks and ignored signals survive execve(). Clearing them gives the door a normal start
  // whatever the caller has blocked or ignored.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  int input = stdio.input;
  int output = stdio.output;
  bool ok = true;
  if (!stdio.terminal_path.empty()) {
    ::setsid();
    // TIOCSCTTY needs a session leader without a controlling terminal, which is why setsid() comes
    // first. O_NOCTTY is not needed, as this terminal is meant to control the session.
    input = output = ::open(stdio.terminal_path.c_str(), O_RDWR);
    ok = input >= 0 && ::ioctl(input, TIOCSCTTY, 0) == 0;
  }
  if (ok && stdio.line >= 0) {
    ::setsid();
    ok = ::ioctl(stdio.line, TIOCSCTTY, 0) == 0;
    // The dup2() onto line_fd below would close the report pipe if it had that number. With both
    // at 5 the pipe moves to 6 or above, still close-on-exec.
    if (report == stdio.line_fd) report = ::fcntl(report, F_DUPFD_CLOEXEC, stdio.line_fd + 1);
  }
  if (ok && dir && ::chdir(dir) != 0) ok = false;
  // dup2() clears close-on-exec on the copy, so descriptors 0 to 2 survive into the door while the
  // originals vanish. A negative number leaves the inherited one in place.
  if (ok && input >= 0 && ::dup2(input, 0) < 0) ok = false;
  if (ok && output >= 0 && (::dup2(output, 1) < 0 || ::dup2(output, 2) < 0)) ok = false;
  if (ok && stdio.line >= 0) {
    // dup2() onto itself would leave the close-on-exec flag set.
    if (stdio.line == stdio.line_fd) ok = ::fcntl(stdio.line, F_SETFD, 0) == 0;
    else ok = ::dup2(stdio.line, stdio.line_fd) >= 0;
    // On the stdio route the line takes over both 0 and 1. This has to follow the dup2() of
    // `output`, which had put the console on 1 and 2; standard error stays with the console.
    if (ok && stdio.line_fd == 0) ok = ::dup2(stdio.line, 1) >= 0;
  }
  if (ok) ::execve(program, argv, envp);
  // Either execve() failed or an earlier step did. Each step is skipped once `ok` is false, so
  // errno still belongs to the first failure.
  int error = errno;
  ssize_t written = ::write(report, &error, sizeof error);
  (void)written;
  ::_exit(127);
}

}  // namespace

// Gives texts such as "exit status 3" or "killed by signal 15 (Terminated)", ready to be put into
// a script's failure message.
std::string ExitStatus::text() const {
  if (exited) return "exit status " + std::to_string(code);
  const char* name = ::strsignal(signal);
  return "killed by signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
}

// Order matters: open_master() fills port_path_, which open_raw_slave() needs. The slave stays
// open in this process, so the master does not read as hung up before the door has opened the
// line.
CallerSession::CallerSession() {
  master_fd_ = open_master(port_path_);
  set_nonblocking(master_fd_);
  slave_fd_ = open_raw_slave(port_path_, cooked_);
}

// Ends a door that is still running: it loses the line first and has a second to leave by itself,
// then terminate() uses signals. Destroying a session can therefore take a while.
CallerSession::~CallerSession() {
  if (pid_ > 0 && !exit_) {
    hang_up();
    if (!wait_exit(Millis(1000))) terminate();
  }
  close_fd(master_fd_);
  close_fd(slave_fd_);
  close_console();
  close_fd(pid_fd_);
}

void CallerSession::start(const DoorLaunch& launch) {
  // One session runs one door: pid_ keeps its value after the door's end, so a second start() is
  // refused even then.
  if (pid_ > 0) throw std::logic_error("the door has already been started");
  if (launch.argv.empty()) throw std::invalid_argument("no door program given");
  // Descriptors 0 to 2 are filled from the console setup, and the stdio route is the one that puts
  // the line on 0 and 1.
  if (launch.line == LineRoute::descriptor && launch.line_fd < 3)
    throw std::invalid_argument("the line's descriptor must be 3 or above");
  // A BBS host hands the line over as the kernel made it; the door sets it up itself.
  if (launch.line != LineRoute::device && ::tcsetattr(slave_fd_, TCSANOW, &cooked_) != 0)
    fail("tcsetattr " + port_path_);
  // Everything the child needs is prepared before fork(), because exec_child() may not allocate
  // memory or read the environment.
  std::string program = resolve_program(launch.argv.front());
  std::vector<std::string> args = launch.argv;
  // Must come before door_environment(), as it fills the console_path_ that goes into the door's
  // variables.
  ChildStdio stdio = prepare_console(launch);
  std::vector<std::string> env = door_environment(launch, port_path_, console_path_);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  std::string dir = launch.working_dir.string();

  int report[2];
  // Close-on-exec makes the pipe report both ways: a successful execve() closes it without a byte,
  // a failure writes errno into it.
  if (::pipe2(report, O_CLOEXEC) != 0) fail("pipe2");
  // Taken before fork(), so no traffic can carry a time before the start.
  started_at_ = Clock::now();
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0)
    exec_child(program.c_str(), argv.data(), envp.data(), dir.empty() ? nullptr : dir.c_str(), stdio,
               report[1]);

  ::close(report[1]);
  // Both may be the same /dev/null descriptor, which must be closed once. The parent has to give
  // up its copies: an open write end would keep a captured console from ever reading as ended.
  if (stdio.output != stdio.input) close_fd(stdio.output);
  close_fd(stdio.input);
  pid_fd_ = open_pid_fd(pid_);
  check_started(report[0], program);
}

// Sets up the console for the launch's mode. The ends in `input` and `output` are for the child
// and are closed by start(), while console_fd_ stays here for poll_once(). The line descriptor is
// only lent: the session goes on owning slave_fd_.
ChildStdio CallerSession::prepare_console(const DoorLaunch& launch) {
  ChildStdio stdio;
  if (launch.line != LineRoute::device) {
    stdio.line = slave_fd_;
    stdio.line_fd = launch.line == LineRoute::stdio ? 0 : launch.line_fd;
  }
  if (launch.console == ConsoleMode::inherit) return stdio;
  // The door's standard input in the modes that follow, unless exec_child() opens a terminal in
  // its place or the line takes descriptor 0.
  stdio.input = stdio.output = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (stdio.input < 0) fail("open /dev/null");
  if (launch.console == ConsoleMode::file) {
    // O_APPEND adds to what earlier runs have left in the file.
    stdio.output = ::open(launch.console_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (stdio.output < 0) fail("open " + launch.console_file.string());
  } else if (launch.console == ConsoleMode::capture) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) fail("pipe2");
    stdio.output = pipe_fds[1];
    console_fd_ = pipe_fds[0];
    set_nonblocking(console_fd_);
  } else if (launch.console == ConsoleMode::terminal || launch.console == ConsoleMode::named_terminal) {
    console_fd_ = open_master(console_path_);
    set_nonblocking(console_fd_);
    // Done before the door exists, so the first size it asks for is already right.
    resize_console(launch.console_rows, launch.console_columns);
    // Held open like the line's slave, so that the master never reads as hung up.
    console_slave_fd_ = ::open(console_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    console_writable_ = true;
    if (launch.console == ConsoleMode::terminal) stdio.terminal_path = console_path_;
    if (stdio.line >= 0) {
      // The line is the controlling terminal; the console terminal is the door's standard error.
      stdio.output = ::fcntl(console_slave_fd_, F_DUPFD_CLOEXEC, 0);
      if (stdio.output < 0) fail("fcntl F_DUPFD_CLOEXEC");
      stdio.terminal_path.clear();
    }
  }
  return stdio;
}

// Works with the terminal modes only; for the others console_path_ is empty and the answer is
// false.
bool CallerSession::resize_console(unsigned short rows, unsigned short columns) {
  if (console_path_.empty() || console_fd_ < 0) return false;
  winsize size{rows, columns, 0, 0};
  return ::ioctl(console_fd_, TIOCSWINSZ, &size) == 0;
}

void CallerSession::check_started(int report_fd, const std::string& program) {
  int error = 0;
  pollfd wait_report{report_fd, POLLIN, 0};
  ssize_t got = 0;
  // Three outcomes: an errno value arrives and the start has failed; the pipe ends without data
  // and the door runs; or the time runs out, `got` stays 0 and the door counts as started.
  if (::poll(&wait_report, 1, exec_report_ms) > 0) got = ::read(report_fd, &error, sizeof error);
  ::close(report_fd);
  if (got != static_cast<ssize_t>(sizeof error)) return;  // the end of the pipe: exec() succeeded
  // The child exits right after its report, so this wait is short. It also records the end, so the
  // destructor has no process left to stop.
  reap(true);
  // reap() makes system calls that can change errno, so the child's value is set just before
  // fail() reads it.
  errno = error;
  fail("cannot start " + program);
}

// Queues the bytes and pumps until they are gone. Reception continues meanwhile, so a door that is
// blocked on its own output can move on and read.
bool CallerSession::send(std::string_view bytes, Millis timeout) {
  if (hung_up()) return false;
  pending_.append(bytes);
  bool done = pump_until(Clock::now() + timeout, [this] { return pending_.empty(); });
  // What was not written in time is dropped, or it would go out in front of the next send.
  if (!done) pending_.clear();
  return done;
}

bool CallerSession::send_console(std::string_view bytes, Millis timeout) {
  if (!console_writable_ || console_fd_ < 0) return false;
  console_pending_.append(bytes);
  bool done = pump_until(Clock::now() + timeout, [this] { return console_pending_.empty(); });
  if (!done) console_pending_.clear();
  return done;
}

// The mark now stands behind the match, so this is where the match begins: 5 bytes found at offset
// 100 leave the mark at 105 and return 100.
std::optional<std::size_t> CallerSession::wait_for(std::string_view pattern, Millis timeout) {
  if (!wait_for_any({pattern}, timeout)) return std::nullopt;
  return mark_ - pattern.size();
}

// Waits for the pattern that appears earliest in the stream and returns its place in the list; at
// the same offset the earlier list entry wins. Bytes already received count, so it can return
// without polling. On failure the mark does not move, and the next wait searches the same bytes
// again.
std::optional<std::size_t> CallerSession::wait_for_any(const std::vector<std::string_view>& patterns,
                                                       Millis timeout) {
  std::size_t longest = 0;
  for (std::string_view pattern : patterns) longest = std::max(longest, pattern.size());
  // Moves forward as bytes are ruled out. With a longest pattern of 10 and 500 bytes received it
  // becomes 491, since the last 9 bytes may be the start of a match that is still arriving.
  std::size_t scan_from = mark_;
  std::size_t best_at = std::string::npos;
  std::size_t best = 0;
  auto seen = [&] {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      std::size_t at = received_.find(patterns[i], scan_from);
      // npos is the largest value, so a pattern that was not found never wins this comparison.
      if (at < best_at) {
        best_at = at;
        best = i;
      }
    }
    // Only bytes that could still start a match are searched again.
    if (best_at == std::string::npos && received_.size() >= longest)
      scan_from = std::max(scan_from, received_.size() - longest + 1);
    return best_at != std::string::npos;
  };
  if (!pump_until(Clock::now() + timeout, seen)) return std::nullopt;
  mark_ = best_at + patterns[best].size();
  return best;
}

// The condition is never met, so this lasts for the whole duration, or until the door has ended
// and its output is drained.
void CallerSession::pump_for(Millis duration) {
  pump_until(Clock::now() + duration, [] { return false; });
}

// Watches the line alone; console output does not break the silence. A door that has ended counts
// as quiet at once.
bool CallerSession::quiet_for(Millis duration) {
  std::size_t before = received_.size();
  return !pump_until(Clock::now() + duration, [&] { return received_.size() != before; });
}

bool CallerSession::settle(Millis quiet, Millis limit) {
  Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    Millis left = std::chrono::ceil<Millis>(deadline - Clock::now());
    // Less time is left than one silent stretch needs. With a limit of 5000 and a quiet time of
    // 100, 50 ms left can no longer succeed, so they are spent receiving and the answer is false.
    if (left < quiet) {
      pump_for(left);
      return false;
    }
    if (quiet_for(quiet)) return true;
  }
}

// Closes both ends held here, which is what the door notices as a lost line. The received bytes,
// the mark and the traffic stay, so a script can still search and save them.
void CallerSession::hang_up() {
  close_fd(master_fd_);
  close_fd(slave_fd_);
  pending_.clear();
}

// Keeps traffic moving while it waits, so a door with much left to send is not stuck on a full
// buffer. Once the end is known, later calls return the same status at once.
std::optional<ExitStatus> CallerSession::wait_exit(Millis timeout) {
  if (pid_ <= 0) return std::nullopt;
  pump_until(Clock::now() + timeout, [this] { return exit_.has_value(); });
  return exit_;
}

ExitStatus CallerSession::terminate(Millis grace) {
  if (pid_ <= 0) return {};
  if (!exit_) {
    ::kill(pid_, SIGTERM);
    if (!wait_exit(grace)) {
      ::kill(pid_, SIGKILL);
      // SIGKILL cannot be caught or ignored, so after it a blocking wait is acceptable.
      if (!wait_exit(grace)) reap(true);
    }
  }
  return exit_.value_or(ExitStatus{});
}

// The loop behind the waits and sends. `done` is tested before the clock, so a condition that
// already holds succeeds even with a deadline in the past.
template <class Done>
bool CallerSession::pump_until(Clock::time_point deadline, Done done) {
  while (!done()) {
    // Once the door has ended and its last bytes are in, only the clock could still change.
    if (settled()) return false;
    // Rounded up: 0.4 ms left polls for 1 ms, where rounding down would give 0 and end the wait
    // early.
    auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    poll_once(static_cast<int>(std::min<long long>(left, 60000)));
  }
  return true;
}

// Unsent bytes keep this false, so pump_until() goes on trying to write them until its deadline.
bool CallerSession::settled() const {
  return exit_ && drained_ && pending_.empty() && console_pending_.empty();
}

void CallerSession::poll_once(int timeout_ms) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  int master_at = -1, console_at = -1, pid_at = -1;
  if (master_fd_ >= 0) {
    master_at = static_cast<int>(count);
    // Room for writing is asked for only when something is queued. An idle terminal can nearly
    // always take bytes, and poll() would return at once again and again.
    fds[count++] = {master_fd_, static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT)), 0};
  }
  if (console_fd_ >= 0) {
    console_at = static_cast<int>(count);
    fds[count++] = {console_fd_, static_cast<short>(POLLIN | (console_pending_.empty() ? 0 : POLLOUT)), 0};
  }
  bool running = pid_ > 0 && !exit_;
  if (running && pid_fd_ >= 0) {
    pid_at = static_cast<int>(count);
    fds[count++] = {pid_fd_, POLLIN, 0};
  }
  // Nothing in the poll set announces the door's end here, so even a long wait is cut into short
  // ones with a look at the process after each.
  if (running && pid_fd_ < 0) timeout_ms = std::min(timeout_ms, reap_interval_ms);
  if (::poll(fds.data(), count, timeout_ms) < 0) return;  // EINTR: the caller's loop polls again
  auto ready = [&](int at, short what) {
    return at >= 0 && (fds[static_cast<std::size_t>(at)].revents & what);
  };
  if (ready(master_at, POLLIN | POLLHUP | POLLERR)) read_master();
  if (ready(master_at, POLLOUT)) write_pending();
  if (ready(console_at, POLLIN | POLLHUP | POLLERR)) read_console();
  if (ready(console_at, POLLOUT)) write_console_pending();
  // Comes last, so output from this round is stored before reap() drains the rest.
  if (ready(pid_at, POLLIN) || (running && pid_fd_ < 0)) reap(false);
}

void CallerSession::read_master() {
  std::array<char, 4096> buffer{};
  // Marks where this burst begins. However many reads it takes, it becomes one traffic event with
  // one time.
  std::size_t offset = received_.size();
  while (master_fd_ >= 0) {
    ssize_t got = ::read(master_fd_, buffer.data(), buffer.size());
    if (got > 0) {
      received_.append(buffer.data(), static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Any other error is taken as the end of the line. hang_up() sets master_fd_ to -1, which
    // keeps it out of later polls.
    if (got == 0 || (got < 0 && errno != EAGAIN)) hang_up();  // nothing can arrive any more
    break;
  }
  if (received_.size() > offset) traffic_.push_back({Clock::now(), true, offset, received_.substr(offset)});
}

// Same loop as read_master(), but the text goes to console_ and not into traffic_, so the saved
// timeline shows the line alone.
void CallerSession::read_console() {
  std::array<char, 4096> buffer{};
  while (console_fd_ >= 0) {
    ssize_t got = ::read(console_fd_, buffer.data(), buffer.size());
    if (got > 0) {
      console_.append(buffer.data(), static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || (got < 0 && errno != EAGAIN)) close_console();
    break;
  }
}

void CallerSession::write_pending() {
  // May take only part of the queue: if 10 of 14 bytes go out, an event for those 10 is recorded
  // and 4 wait for the next round. A full buffer changes nothing and is tried again.
  ssize_t put = ::write(master_fd_, pending_.data(), pending_.size());
  if (put <= 0) return;
  std::size_t count = static_cast<std::size_t>(put);
  // The offset is how much the door had sent by then, which save_marks() writes out.
  traffic_.push_back({Clock::now(), false, received_.size(), pending_.substr(0, count)});
  pending_.erase(0, count);
  bytes_sent_ += count;
}

void CallerSession::write_console_pending() {
  ssize_t put = ::write(console_fd_, console_pending_.data(), console_pending_.size());
  if (put > 0) console_pending_.erase(0, static_cast<std::size_t>(put));
}

void CallerSession::reap(bool block) {
  if (pid_ <= 0 || exit_) return;
  int status = 0;
  rusage usage{};
  // wait4() also delivers the resource usage, from which the peak memory comes; Linux counts it in
  // KiB. With WNOHANG it returns 0 while the door runs, and nothing is recorded.
  pid_t got = ::wait4(pid_, &status, block ? 0 : WNOHANG, &usage);
  if (got != pid_) return;
  ExitStatus result;
  result.peak_memory_kib = usage.ru_maxrss;
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : 0;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Set once; the test at the top then keeps later calls from waiting again for a process that is
  // already collected.
  exit_ = result;
  close_fd(pid_fd_);
  drain_after_exit();
}

// The door's last bytes can still lie in the terminal or pipe after it has ended. Reading stops at
// the first silent round, so a closing message is not lost.
void CallerSession::drain_after_exit() {
  for (int round = 0; round < max_drain_rounds; ++round) {
    // poll() ignores negative descriptors and leaves their revents at 0, so a closed one needs no
    // special case while the other is open.
    std::array<pollfd, 2> fds{{{master_fd_, POLLIN, 0}, {console_fd_, POLLIN, 0}}};
    if (master_fd_ < 0 && console_fd_ < 0) break;
    if (::poll(fds.data(), fds.size(), drain_quiet_ms) <= 0) break;
    if (fds[0].revents) read_master();
    if (fds[1].revents) read_console();
  }
  // Set however the loop ended, since settled() needs it to let waits finish before their
  // deadline.
  drained_ = true;
}

// Drops keys not yet written, as nothing could take them any more. The text already collected in
// console_ stays.
void CallerSession::close_console() {
  close_fd(console_fd_);
  close_fd(console_slave_fd_);
  console_writable_ = false;
  console_pending_.clear();
}

// Writes the door's bytes unchanged, so offsets from save_marks() fit this file. A failed open or
// write shows in the stream's state and returns false.
bool CallerSession::save_received(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(received_.data(), static_cast<std::streamsize>(received_.size()));
  return static_cast<bool>(out.flush());
}

bool CallerSession::save_timeline(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::trunc);
  for (const TrafficEvent& event : traffic_) {
    double seconds = std::chrono::duration<double>(event.when - started_at_).count();
    std::array<char, 64> head{};
    std::snprintf(head.data(), head.size(), "%10.6f %s %6zu ", seconds, event.from_door ? "door  " : "caller",
                  event.bytes.size());
    // Escaping turns line ends in the traffic into \r and \n, which keeps each event on one line.
    out << head.data() << escape_bytes(event.bytes) << '\n';
  }
  return static_cast<bool>(out.flush());
}

bool CallerSession::save_marks(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::trunc);
  for (const TrafficEvent& event : traffic_) {
    // Only the caller's bursts are listed: "500 S" says that S was sent when 500 bytes of the door
    // had been received.
    if (!event.from_door) out << event.offset << ' ' << escape_bytes(event.bytes) << '\n';
  }
  return static_cast<bool>(out.flush());
}

// unescape_bytes() turns the result back into the same bytes. A ';' stays as it is, so it needs a
// backslash before the text can go into a script.
std::string escape_bytes(std::string_view bytes) {
  static constexpr std::array<std::pair<char, const char*>, 5> named{
      {{'\r', "\\r"}, {'\n', "\\n"}, {'\f', "\\f"}, {'\033', "\\e"}, {'\\', "\\\\"}}};
  std::string text;
  for (char byte : bytes) {
    auto hit = std::find_if(named.begin(), named.end(), [&](const auto& pair) { return pair.first == byte; });
    // char may be signed. Without this step the byte 0xE9 would be negative and print as more than
    // two digits, not as \xE9.
    unsigned char code = static_cast<unsigned char>(byte);
    if (hit != named.end()) {
      text += hit->second;
    } else if (code >= 32 && code < 127) {
      text += byte;
    } else {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "\\x%02X", code);
      text += hex.data();
    }
  }
  return text;
}

std::optional<std::string> unescape_bytes(std::string_view text) {
  static constexpr std::array<std::pair<char, char>, 9> named{{{'r', '\r'},
                                                               {'n', '\n'},
                                                               {'f', '\f'},
                                                               {'e', '\033'},
                                                               {'t', '\t'},
                                                               {'s', ' '},
                                                               {'\\', '\\'},
                                                               {';', ';'},
                                                               {'0', '\0'}}};
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // A backslash at the very end escapes nothing, so the whole text is refused.
    if (++i >= text.size()) return std::nullopt;
    char letter = text[i];
    // The table is tried before \x. \0 is complete by itself: "\012" gives a zero byte followed by
    // "12", not an octal number.
    auto hit =
        std::find_if(named.begin(), named.end(), [&](const auto& pair) { return pair.first == letter; });
    if (hit != named.end()) {
      bytes += hit->second;
      continue;
    }
    // `i` stands on the 'x' and two hex digits must follow: "\x1B" is one byte, "\x4" is refused.
    // With the digits checked here, stoi() below cannot throw.
    if (letter != 'x' || i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return std::nullopt;
    bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return bytes;
}

}  // namespace tavolen::caller
