/*
 * Carries single bytes from a signal handler to the code that polls; both ends are non-blocking,
 * so neither the handler nor the reader can hang on the pipe.
 */
#include "platform/self_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace tavolen {

SelfPipe open_self_pipe(const char* what) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot make the ") + what + " pipe");
  }
  return SelfPipe{fds[0], fds[1]};
}

void close_self_pipe(SelfPipe& pipe) {
  for (int* fd : {&pipe.write_fd, &pipe.read_fd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

bool note_in_self_pipe(int write_fd, unsigned char byte) {
  if (write_fd < 0) return false;
  // The interrupted code may be about to read errno, which a failed write would overwrite.
  int saved_errno = errno;
  bool written = ::write(write_fd, &byte, 1) == 1;
  errno = saved_errno;
  return written;
}

std::vector<unsigned char> take_from_self_pipe(int read_fd) {
  std::vector<unsigned char> taken;
  unsigned char bytes[256];
  ssize_t got;
  // EINTR retries; an empty pipe gives EAGAIN, which ends the loop.
  while ((got = ::read(read_fd, bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) taken.insert(taken.end(), bytes, bytes + got);
  }
  return taken;
}

}  // namespace tavolen
