#include "platform/poll_waiter.h"

#include <poll.h>

#include <climits>
#include <cmath>

namespace tavolen {

int poll_milliseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  double milliseconds = std::ceil(seconds * 1000.0);
  return milliseconds >= INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

void PollWaiter::wait_for_input(double seconds, int line_fd) { wait(seconds, line_fd, POLLIN); }

void PollWaiter::wait_for_room(double seconds, int write_fd) { wait(seconds, write_fd, POLLOUT); }

// One poll() on the line for `line_events`, the keyboard and the signal pipe.
void PollWaiter::wait(double seconds, int line_fd, short line_events) {
  int timeout = poll_milliseconds(seconds);
  if (timeout == 0) return;
  pollfd fds[4] = {{line_fd, line_events, 0}, {keyboard_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0},
                   {resize_fd_, POLLIN, 0}};
  if (::poll(fds, 4, timeout) <= 0) return;  // poll() skips the entries that are -1
  if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) keyboard_fd_ = -1;
}

}  // namespace tavolen
