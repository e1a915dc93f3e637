// The self-pipe: how a signal handler wakes the door's wait in poll(), with async-signal-safe calls only.
#pragma once

#include <vector>

namespace tavolen {

// Both ends of a self-pipe; -1 when closed.
struct SelfPipe {
  int read_fd = -1;
  int write_fd = -1;
};

// A new pipe, both ends non-blocking and closed on exec; throws std::runtime_error ("cannot make the
// `what` pipe") when the system refuses it.
SelfPipe open_self_pipe(const char* what);
// Closes both ends, each set to -1.
void close_self_pipe(SelfPipe& pipe);
// Writes `byte` into the pipe's `write_fd`, for a signal handler: async-signal-safe, errno left as
// found. False when it did not go in (a full pipe already wakes the wait).
bool note_in_self_pipe(int write_fd, unsigned char byte);
// Every byte waiting in the pipe's `read_fd`, oldest first, read until it is empty.
std::vector<unsigned char> take_from_self_pipe(int read_fd);

}  // namespace tavolen
