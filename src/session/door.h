// The door: its session record, its event runtime and the services facade over the platform, together
// in the one object that every routine of a session is handed.
#pragma once

#include <string>

#include "session/door_services.h"
#include "session/event_runtime.h"
#include "session/session_state.h"

namespace tavolen {

class Door : public SessionRecord, public DoorServices, public EventRuntime {
 public:
  explicit Door(Platform& platform);
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;
};

// The console line, once per session, when a flood of caller input over the bound was dropped.
std::string input_dropped_line();

}  // namespace tavolen
