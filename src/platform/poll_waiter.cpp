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

void PollWaiter::wait_for_input(double seconds, int line_fd) {
  int timeout = poll_milliseconds(seconds);
  if (timeout == 0) return;
  pollfd fds[3] = {{line_fd, POLLIN, 0}, {keyboard_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
  if (::poll(fds, 3, timeout) <= 0) return;  // poll() skips the entries that are -1
  if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) keyboard_fd_ = -1;
}

}  // namespace tavolen
