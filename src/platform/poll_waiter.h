// The door's one blocking wait, in poll().
#pragma once

#include "platform/clock.h"

namespace tavolen {

// Waits in poll() on the caller's line, the local keyboard, the signal pipe and the resize pipe. Never spins: a
// keyboard descriptor that reports a hang-up or an error is left out of later waits, and the timeout
// is rounded up to whole milliseconds so that a wait to a whole-second boundary never wakes before it.
class PollWaiter : public Waiter {
 public:
  // `keyboard_fd` and `signal_fd` may be -1 for none.
  PollWaiter(int keyboard_fd, int signal_fd) : keyboard_fd_(keyboard_fd), signal_fd_(signal_fd) {}

  // Returns at input or news on any descriptor, at a signal (poll interrupted) or after `seconds`.
  void wait_for_input(double seconds, int line_fd) override;
  void wait_for_room(double seconds, int write_fd) override;
  // The keyboard to watch from now on; -1 for none.
  void set_keyboard_fd(int fd) { keyboard_fd_ = fd; }
  // The descriptor that tells of a change of the console terminal's size; -1 for none.
  void set_resize_fd(int fd) { resize_fd_ = fd; }

 private:
  void wait(double seconds, int line_fd, short line_events);

  int keyboard_fd_;
  int signal_fd_;
  int resize_fd_ = -1;
};

// Whole milliseconds for a poll() timeout of `seconds`, rounded up; 0 for none, at most INT_MAX.
int poll_milliseconds(double seconds);

}  // namespace tavolen
