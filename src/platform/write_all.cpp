/*
 * Writes a whole view in a loop, dropping what each write() took; EINTR leaves the view unchanged
 * for the retry.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace tavolen {

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put > 0) bytes.remove_prefix(static_cast<std::size_t>(put));
    else if (put == 0) return EIO;
    else if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace tavolen
