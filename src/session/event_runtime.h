// The door's event runtime: the events that interrupt the door between two steps, their handlers, and
// the check that runs before every step.
#pragma once

#include <array>
#include <deque>
#include <string>

#include "platform/platform.h"
#include "platform/serial_link.h"
#include "session/session_state.h"

namespace tavolen {

// The events that interrupt the door between two steps.
enum class Event { carrier_lost, f1, f2, f3, f4, stop };
constexpr int event_count = 6;

class Door;
using Handler = void (*)(Door&);

class EventRuntime {
 public:
  // The runtime of `door`: it takes keys and signals from `platform`, asks `link` whether a hang-up is a
  // lost carrier and cuts short what the link gathered when an event is entered, and writes how the
  // session ends into `record`.
  EventRuntime(Door& door, Platform& platform, SerialLink& link, SessionRecord& record);

  // The pending-event check: takes what the keyboard, the signals and the link have raised, and enters the
  // handler of the oldest pending event unless the error trap is running or that event's handler is.
  void step();
  // Binds `event` to `handler`; a pending event without a handler waits until it has one.
  void bind(Event event, Handler handler);
  // From now on F1 to F4 are taken from the keyboard as events instead of keys.
  void enable_function_keys() { function_keys_enabled_ = true; }
  // Queues `event` once: a second raise while one is pending adds nothing.
  void raise(Event event);
  // The error trap has started: nothing is dispatched from now on.
  void enter_trap() { trap_active_ = true; }
  bool trap_active() const { return trap_active_; }
  bool event_pending() const { return !pending_.empty(); }
  // True while the handler of `event` runs.
  bool handler_running(Event event) const { return running_[static_cast<int>(event)]; }

  // --- For the waits of the services, which look at the events without entering a handler ---
  // Takes the signals raised so far: each becomes an event.
  void collect_signals();
  // True when a local key is waiting, after taking what the keyboard has.
  bool key_waiting();
  // The oldest local key taken from the keyboard, and gone from the queue; empty when there is none.
  std::string take_key();
  // An event whose handler could run now: not while the trap runs, nor one held by its own handler.
  bool dispatchable_pending() const;

 private:
  void collect_keys();

  Door& door_;
  Platform& platform_;
  SerialLink& link_;
  SessionRecord& record_;
  std::deque<Event> pending_;
  std::deque<std::string> keys_;
  std::array<Handler, event_count> handlers_{};
  std::array<bool, event_count> running_{};
  bool function_keys_enabled_ = false;
  bool trap_active_ = false;
};

}  // namespace tavolen
