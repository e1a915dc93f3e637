#include "platform/resize_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tavolen {

namespace {

int resize_read_fd = -1;
volatile std::sig_atomic_t resize_write_fd = -1;

// Notes the size change in the pipe; only async-signal-safe calls, errno left as found. A full pipe
// already says that the size changed.
extern "C" void note_resize(int) {
  int saved_errno = errno;
  unsigned char byte = 1;
  if (resize_write_fd >= 0) {
    ssize_t written = ::write(resize_write_fd, &byte, 1);
    (void)written;
  }
  errno = saved_errno;
}

}  // namespace

ResizeWatcher::ResizeWatcher() {
  if (resize_read_fd >= 0) throw std::runtime_error("a resize watcher exists already");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the resize pipe");
  resize_read_fd = fds[0];
  resize_write_fd = fds[1];
  struct sigaction action {};
  action.sa_handler = note_resize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &old_action_);
}

ResizeWatcher::~ResizeWatcher() {
  ::sigaction(SIGWINCH, &old_action_, nullptr);
  ::close(resize_write_fd);
  ::close(resize_read_fd);
  resize_write_fd = -1;
  resize_read_fd = -1;
}

int ResizeWatcher::poll_fd() const { return resize_read_fd; }

bool ResizeWatcher::take_resize() {
  bool resized = false;
  unsigned char bytes[64];
  ssize_t got;
  while ((got = ::read(resize_read_fd, bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) resized = true;
  }
  return resized;
}

}  // namespace tavolen
