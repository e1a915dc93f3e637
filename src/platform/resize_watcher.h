// The real side of a change of the sysop's terminal size: SIGWINCH caught into a pipe.
#pragma once

#include <csignal>

namespace tavolen {

// Catches SIGWINCH from construction to destruction with an async-signal-safe handler that writes to a
// pipe, so that a wait in poll() wakes when the terminal changes size. Only one watcher may exist at a
// time; a second one, or a pipe that cannot be made, throws std::runtime_error. The destructor puts the
// old action back. Installed before curses starts, it also keeps curses from installing its own handler.
class ResizeWatcher {
 public:
  ResizeWatcher();
  ~ResizeWatcher();
  ResizeWatcher(const ResizeWatcher&) = delete;
  ResizeWatcher& operator=(const ResizeWatcher&) = delete;

  // Readable while a size change has not been taken; for poll().
  int poll_fd() const;
  // True when the terminal changed size since the last call; empties the pipe.
  bool take_resize();

 private:
  struct sigaction old_action_ {};
};

}  // namespace tavolen
