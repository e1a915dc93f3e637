#include "platform/signal_watcher.h"

#include <stdexcept>

#include "platform/self_pipe.h"

namespace tavolen {

namespace {

// The signals caught, and SIGPIPE, which is ignored; the order of old_actions_.
constexpr int watched[] = {SIGHUP, SIGTERM, SIGINT, SIGPIPE};

int pipe_read_fd = -1;
volatile std::sig_atomic_t pipe_write_fd = -1;
volatile std::sig_atomic_t unread = 0;

// Records the signal in the pipe.
extern "C" void note_signal(int signal_number) {
  if (note_in_self_pipe(pipe_write_fd, static_cast<unsigned char>(signal_number))) unread = 1;
}

// Installs `handler` for `signal_number`, keeping the old action in `old`. Without SA_RESTART a signal
// cuts short any system call the door is blocked in, so that a stop is acted on at once wherever the
// door waits; every loop that retries after EINTR runs the pending-event check or cannot block.
void install(int signal_number, void (*handler)(int), struct sigaction& old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(signal_number, &action, &old);
}

}  // namespace

SignalWatcher::SignalWatcher() {
  if (pipe_read_fd >= 0) throw std::runtime_error("a signal watcher exists already");
  SelfPipe pipe = open_self_pipe("signal");
  pipe_read_fd = pipe.read_fd;
  pipe_write_fd = pipe.write_fd;
  unread = 0;
  for (int i = 0; i < 3; ++i) install(watched[i], note_signal, old_actions_[i]);
  install(SIGPIPE, SIG_IGN, old_actions_[3]);
}

SignalWatcher::~SignalWatcher() {
  for (int i = 0; i < 4; ++i) ::sigaction(watched[i], &old_actions_[i], nullptr);
  SelfPipe pipe{pipe_read_fd, pipe_write_fd};
  pipe_write_fd = -1;
  close_self_pipe(pipe);
  pipe_read_fd = -1;
  unread = 0;
}

// The flag spares the pipe a read while no signal has come: the pending-event check runs before every
// step of the door.
std::vector<int> SignalWatcher::take_signals() {
  std::vector<int> taken;
  if (unread == 0) return taken;
  unread = 0;
  for (unsigned char byte : take_from_self_pipe(pipe_read_fd)) taken.push_back(byte);
  return taken;
}

int SignalWatcher::poll_fd() const { return pipe_read_fd; }

bool SignalWatcher::signal_pending() { return unread != 0; }

int SignalWatcher::active_poll_fd() { return pipe_read_fd; }

}  // namespace tavolen
