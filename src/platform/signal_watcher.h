// The real side of the signals that reach the door: a self-pipe fed by an async-signal-safe handler.
#pragma once

#include <csignal>
#include <vector>

#include "platform/signals.h"

namespace tavolen {

// Catches SIGHUP, SIGTERM and SIGINT from construction to destruction and ignores SIGPIPE (a write to a
// vanished caller fails with EPIPE instead). Only one watcher may exist at a time; a second one, or a
// pipe that cannot be made, throws std::runtime_error. The destructor puts the old actions back.
class SignalWatcher : public SignalSource {
 public:
  SignalWatcher();
  ~SignalWatcher() override;
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // The caught signals since the last call, oldest first (the pipe holds thousands).
  std::vector<int> take_signals() override;
  // Readable while a caught signal has not been taken; for poll().
  int poll_fd() const;

  // True while a caught signal has not been taken; false when no watcher exists. For long sends that
  // must give up when the door is asked to stop.
  static bool signal_pending();
  // The active watcher's poll descriptor, -1 when none exists.
  static int active_poll_fd();

 private:
  struct sigaction old_actions_[4]{};
};

}  // namespace tavolen
