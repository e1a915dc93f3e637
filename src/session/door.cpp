#include "session/door.h"

namespace tavolen {

// The services come before the runtime, which watches their link; each holds the other only by reference.
Door::Door(Platform& platform)
    : DoorServices(platform, *this), EventRuntime(*this, platform, link(), *this) {
  link().on_carrier_lost([this] { raise(Event::carrier_lost); });
}

}  // namespace tavolen
