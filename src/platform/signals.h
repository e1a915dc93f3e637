// Signals that reach the door from outside: a hang-up, or a request to stop.
#pragma once

#include <vector>

namespace tavolen {

class SignalSource {
 public:
  virtual ~SignalSource() = default;
  // The signals (SIGHUP, SIGTERM, SIGINT) that arrived since the last call, oldest first.
  virtual std::vector<int> take_signals() = 0;
};

}  // namespace tavolen
