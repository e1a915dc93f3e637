#include "platform/stream_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/signal_watcher.h"
#include "platform/terminal_mode.h"

namespace tavolen {

namespace {

constexpr int send_wait_milliseconds = 250;  // between two looks at the carrier and the signals
constexpr int drain_look_milliseconds = 10;  // between two looks at a queue at close
// A pseudo-terminal shows no queue: the other side gets this long after the last byte to read it.
constexpr auto pseudo_terminal_linger = std::chrono::milliseconds(250);
// Device numbers of pseudo-terminal slaves: the Unix 98 ones and the old BSD ones.
constexpr unsigned first_pts_major = 136, last_pts_major = 143, bsd_pty_slave_major = 3;

// What is found on `fd`; false when it is not open.
bool inspect(int fd, DescriptorState& state) {
  state.fd = fd;
  state.status_flags = ::fcntl(fd, F_GETFL);
  if (state.status_flags < 0) return false;
  struct stat info {};
  state.socket = ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
  state.terminal = ::tcgetattr(fd, &state.settings) == 0;
  return true;
}

// Makes `state`'s descriptor non-blocking and, when a terminal, raw; false with `reason` when refused.
bool take(const DescriptorState& state, bool rts_cts, std::string& reason) {
  ::fcntl(state.fd, F_SETFL, state.status_flags | O_NONBLOCK);
  if (!state.terminal) return true;
  termios raw = raw_termios(state.settings, rts_cts);
  if (::tcsetattr(state.fd, TCSANOW, &raw) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

// Sets or clears the modem-line `bits` of `fd`.
void set_modem_bits(int fd, int bits, bool raised) {
  ::ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &bits);
}

// Hang-up or error flags on `fd` right now; `events` asks for more (POLLRDHUP).
short trouble_on(int fd, short events) {
  pollfd watch{fd, events, 0};
  if (::poll(&watch, 1, 0) <= 0) return 0;
  return static_cast<short>(watch.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP));
}

// Milliseconds from now to `until`, at least 0.
int milliseconds_until(std::chrono::steady_clock::time_point until) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A descriptor open on /dev/null, or -1.
int open_null() { return ::open("/dev/null", O_RDWR | O_CLOEXEC | O_NOCTTY); }

}  // namespace

void put_back(const DescriptorState& state) {
  if (state.terminal) ::tcsetattr(state.fd, TCSANOW, &state.settings);
  ::fcntl(state.fd, F_SETFL, state.status_flags);
}

StreamLine::Sink sink_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return StreamLine::Sink::other;
  if (S_ISSOCK(info.st_mode)) return StreamLine::Sink::socket;
  if (S_ISFIFO(info.st_mode)) return StreamLine::Sink::pipe;
  if (!S_ISCHR(info.st_mode) || !::isatty(fd)) return StreamLine::Sink::other;
  unsigned major_number = major(info.st_rdev);
  bool pts = major_number >= first_pts_major && major_number <= last_pts_major;
  return pts || major_number == bsd_pty_slave_major ? StreamLine::Sink::pseudo_terminal
                                                    : StreamLine::Sink::serial;
}

std::unique_ptr<StreamLine> StreamLine::take_over(int in_fd, int out_fd, Ownership ownership, bool rts_cts,
                                                  std::string& reason, LineOptions options) {
  std::unique_ptr<StreamLine> line(new StreamLine(in_fd, out_fd, ownership, options));
  line->sink_ = sink_of(out_fd);
  if (!line->take_descriptors(rts_cts, reason)) {
    line->closed_ = true;  // nothing to drain; the descriptors stay with whoever gave them
    return nullptr;
  }
  line->take_modem_lines();
  return line;
}

// Inspects and takes each descriptor, undoing everything when one of them fails.
bool StreamLine::take_descriptors(bool rts_cts, std::string& reason) {
  for (int fd : {in_fd_, out_fd_}) {
    if (!found_.empty() && found_.front().fd == fd) continue;
    DescriptorState state;
    bool open = inspect(fd, state);
    if (!open) reason = std::strerror(errno);
    else found_.push_back(state);
    if (!open || !take(state, rts_cts, reason)) {
      put_back_descriptors();
      return false;
    }
  }
  std::vector<DescriptorState> found = found_;
  restore_ticket_ = remember_restore([found] {
    for (auto it = found.rbegin(); it != found.rend(); ++it) put_back(*it);
  });
  return true;
}

// Raises DTR and RTS where the device has modem lines; DCD counts from now on if it is up already,
// since a line whose DCD is down with the caller on it has no carrier wire (a null-modem cable).
void StreamLine::take_modem_lines() {
  if (!found_.front().terminal || ::ioctl(in_fd_, TIOCMGET, &modem_bits_at_open_) != 0) return;
  has_modem_lines_ = true;
  watch_dcd_ = (modem_bits_at_open_ & TIOCM_CAR) != 0;
  set_modem_bits(in_fd_, TIOCM_DTR | TIOCM_RTS, true);
}

StreamLine::~StreamLine() { close(); }

long StreamLine::write_some(std::string_view wire) {
  if (ended_ || out_fd_ < 0) return -1;
  ssize_t put = ::write(out_fd_, wire.data(), wire.size());
  if (put > 0) last_byte_ = std::chrono::steady_clock::now();
  if (put >= 0) return static_cast<long>(put);
  if (errno == EAGAIN || errno == EINTR) return 0;
  ended_ = true;
  return -1;
}

bool StreamLine::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (ended_) return false;
    ssize_t put = ::write(out_fd_, bytes.data(), bytes.size());
    if (put > 0) last_byte_ = std::chrono::steady_clock::now();
    if (put > 0) bytes.remove_prefix(static_cast<std::size_t>(put));
    else if (put < 0 && errno == EINTR) { if (SignalWatcher::signal_pending()) return false; }
    else if (put < 0 && errno == EAGAIN) { if (!wait_writable()) return false; }
    else ended_ = true;
  }
  return true;
}

// Waits a moment for room on the line; false when the carrier went or a stop signal is pending.
bool StreamLine::wait_writable() {
  if (SignalWatcher::signal_pending() || !carrier()) return false;
  pollfd fds[2] = {{out_fd_, POLLOUT, 0}, {SignalWatcher::active_poll_fd(), POLLIN, 0}};
  ::poll(fds, 2, send_wait_milliseconds);
  return !SignalWatcher::signal_pending() && carrier();
}

void StreamLine::receive(std::string& buffer, std::size_t most) {
  char bytes[4096];
  while (!ended_ && in_fd_ >= 0 && most > 0) {
    ssize_t got = ::read(in_fd_, bytes, std::min(most, sizeof bytes));
    if (got > 0) buffer.append(bytes, static_cast<std::size_t>(got));
    if (got > 0) most -= static_cast<std::size_t>(got);
    else if (got < 0 && errno == EINTR) continue;
    else if (got < 0 && errno == EAGAIN) return;
    else ended_ = true;
  }
}

bool StreamLine::carrier() {
  if (ended_ || in_fd_ < 0) return false;
  int bits = 0;
  if (watch_dcd_ && ::ioctl(in_fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) == 0) return false;
  if (stream_ended()) ended_ = true;
  return !ended_;
}

// True when the other side has hung up: a pseudo-terminal's master closed, a socket's peer gone,
// a pipe's other end closed.
bool StreamLine::stream_ended() {
  if (trouble_on(in_fd_, POLLRDHUP)) return true;
  return out_fd_ != in_fd_ && trouble_on(out_fd_, 0);
}

void StreamLine::set_dtr(bool raised) {
  if (closed_) return;
  if (has_modem_lines_) {
    set_modem_bits(in_fd_, TIOCM_DTR, raised);
    dtr_changed_ = true;
  } else if (!raised && !ended_) {
    hang_up();
  }
}

// Ends the connection from this side where there is no DTR to drop.
void StreamLine::hang_up() {
  ended_ = true;
  bool sockets = false;
  for (const DescriptorState& state : found_) {
    if (state.socket) ::shutdown(state.fd, SHUT_RDWR);
    sockets = sockets || state.socket;
  }
  if (!sockets) release_descriptors();
}

void StreamLine::close_within(double drain_seconds) {
  if (closed_) return;
  closed_ = true;
  if (!ended_) drain_output(drain_seconds);
  restore_modem_lines();
  put_back_descriptors();
  if (ownership_.owned) release_descriptors();
}

// Waits until the other side has taken what was sent, the carrier is gone or `seconds` have passed.
// Nothing is shut down: a host may take the caller back on the same connection.
void StreamLine::drain_output(double seconds) {
  if (out_fd_ < 0 || !(seconds > 0)) return;
  auto now = std::chrono::steady_clock::now();
  auto deadline = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  if (sink_ == Sink::pseudo_terminal) {
    pollfd watch{out_fd_, 0, 0};  // only a hang-up ends the stay early
    ::poll(&watch, 1, milliseconds_until(std::min(deadline, last_byte_ + pseudo_terminal_linger)));
    return;
  }
  while (output_queued() && carrier()) {
    int left = milliseconds_until(deadline);
    if (left == 0) return;
    ::poll(nullptr, 0, std::min(left, drain_look_milliseconds));
  }
  if (sink_ == Sink::serial && carrier()) ::tcdrain(out_fd_);  // the queue is empty: only the UART's bytes
}

// True while bytes sent wait on the line: a serial port's output queue, a pipe's content (FIONREAD
// works on its write end too), a socket's unsent or unread bytes.
bool StreamLine::output_queued() {
  int queued = 0;
  switch (sink_) {
    case Sink::serial:
    case Sink::socket: return ::ioctl(out_fd_, TIOCOUTQ, &queued) == 0 && queued > 0;
    case Sink::pipe: return ::ioctl(out_fd_, FIONREAD, &queued) == 0 && queued > 0;
    case Sink::pseudo_terminal:
    case Sink::other: break;
  }
  return false;
}

// RTS, and DTR unless set_dtr changed it, go back to their state at open.
void StreamLine::restore_modem_lines() {
  if (!has_modem_lines_ || in_fd_ < 0) return;
  set_modem_bits(in_fd_, TIOCM_RTS, (modem_bits_at_open_ & TIOCM_RTS) != 0);
  if (!dtr_changed_) set_modem_bits(in_fd_, TIOCM_DTR, (modem_bits_at_open_ & TIOCM_DTR) != 0);
}

// Puts every descriptor back as found, newest first, and drops the exit-time safety net.
void StreamLine::put_back_descriptors() {
  if (in_fd_ < 0) return;
  for (auto it = found_.rbegin(); it != found_.rend(); ++it) put_back(*it);
  if (restore_ticket_) forget_restore(restore_ticket_);
  restore_ticket_ = 0;
}

// Gives the descriptors up: put back as found, then closed, or /dev/null in their place.
void StreamLine::release_descriptors() {
  if (in_fd_ < 0) return;
  put_back_descriptors();
  int null_fd = ownership_.keep_numbers ? open_null() : -1;
  for (const DescriptorState& state : found_) {
    if (null_fd >= 0) ::dup2(null_fd, state.fd);
    else ::close(state.fd);
  }
  if (null_fd >= 0) ::close(null_fd);
  in_fd_ = out_fd_ = -1;
}

std::unique_ptr<Line> open_device_line(const std::string& path, bool rts_cts, std::string& reason,
                                       int& error_number, LineOptions options) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return (error_number = errno, reason = std::strerror(error_number), nullptr);
  if (!::isatty(fd)) {
    ::close(fd);
    return (error_number = ENOTTY, reason = "not a terminal device", nullptr);
  }
  std::unique_ptr<Line> line = StreamLine::take_over(fd, fd, {true, false}, rts_cts, reason, options);
  if (!line) ::close(fd);
  return line;
}

std::unique_ptr<Line> open_stdio_line(bool rts_cts, std::string& reason, LineOptions options) {
  return StreamLine::take_over(STDIN_FILENO, STDOUT_FILENO, {false, true}, rts_cts, reason, options);
}

std::unique_ptr<Line> open_descriptor_line(int fd, bool rts_cts, std::string& reason, LineOptions options) {
  if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) {
    reason = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  return StreamLine::take_over(fd, fd, {true, false}, rts_cts, reason, options);
}

}  // namespace tavolen
