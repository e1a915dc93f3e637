#include "session/door.h"

#include <string>

namespace tavolen {

// The services come before the runtime, which watches their link; each holds the other only by reference.
Door::Door(Platform& platform)
    : DoorServices(platform, *this), EventRuntime(*this, platform, link(), *this) {
  link().on_carrier_lost([this] { raise(Event::carrier_lost); });
  link().on_input_dropped([this] { console().print(input_dropped_line(), true); });
}

std::string input_dropped_line() {
  return "Caller input over " + std::to_string(caller_input_bound) + " bytes at once dropped.";
}

}  // namespace tavolen
