/*
 * Opens the pipe before installing the handler, and puts the old action back before closing the
 * pipe, so that the handler finds a usable descriptor while it is installed.
 */
#include "platform/resize_watcher.h"

#include <stdexcept>

#include "platform/self_pipe.h"

namespace tavolen {

namespace {

int resize_read_fd = -1;
volatile std::sig_atomic_t resize_write_fd = -1;

// Notes the size change in the pipe. A full pipe already says that the size changed.
extern "C" void note_resize(int) { note_in_self_pipe(resize_write_fd, 1); }

}  // namespace

ResizeWatcher::ResizeWatcher() {
  if (resize_read_fd >= 0) throw std::runtime_error("a resize watcher exists already");
  SelfPipe pipe = open_self_pipe("resize");
  resize_read_fd = pipe.read_fd;
  resize_write_fd = pipe.write_fd;
  struct sigaction action {};
  action.sa_handler = note_resize;
  sigemptyset(&action.sa_mask);
  // A resize restarts interrupted calls such as read(), but poll() still returns early with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &old_action_);
}

ResizeWatcher::~ResizeWatcher() {
  ::sigaction(SIGWINCH, &old_action_, nullptr);
  SelfPipe pipe{resize_read_fd, resize_write_fd};
  resize_write_fd = -1;
  close_self_pipe(pipe);
  resize_read_fd = -1;
}

int ResizeWatcher::poll_fd() const { return resize_read_fd; }

// Changes between two calls merge: three bytes waiting give one true, then false.
bool ResizeWatcher::take_resize() { return !take_from_self_pipe(resize_read_fd).empty(); }

}  // namespace tavolen
