// Writing every byte to a descriptor: the one loop over short writes and interrupted writes.
#pragma once

#include <string_view>

namespace tavolen {

// Writes all of `bytes` to `fd`, again after a short write or a signal; returns 0 when all went out,
// else the error number of the write that failed (EIO for one that took nothing). Never waits for
// room on a non-blocking descriptor: EAGAIN ends it like any other error.
int write_all(int fd, std::string_view bytes);

}  // namespace tavolen
