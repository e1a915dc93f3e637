#include "session/event_runtime.h"

#include <csignal>

namespace tavolen {

namespace {

constexpr int first_function_key_scan = 59;  // F1's PC scan code; F2 to F4 follow

int index_of(Event event) { return static_cast<int>(event); }

Event function_key_event(int key) {
  static constexpr Event events[] = {Event::f1, Event::f2, Event::f3, Event::f4};
  return events[key - 1];
}

// How a session ends when the handler of each event, in the order of Event, ends it.
constexpr const char* event_endings[event_count] = {
    "carrier lost", "the sysop returned the caller (F1)", "the sysop returned the caller (F2)",
    "the sysop hung up (F3)", "the sysop hung up with line noise (F4)", "stopped by signal "};

}  // namespace

EventRuntime::EventRuntime(Door& door, Platform& platform, SerialLink& link, SessionRecord& record)
    : door_(door), platform_(platform), link_(link), record_(record) {}

void EventRuntime::step() {
  collect_keys();
  collect_signals();
  if (trap_active_) return;
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    int index = index_of(*it);
    if (running_[index] || handlers_[index] == nullptr) continue;
    pending_.erase(it);
    record_.ending = event_endings[index];
    if (index == index_of(Event::stop)) record_.ending += std::to_string(record_.stop_signal);
    link_.cut_short();  // the caller gets the event's bytes next, not the rest of what was gathered
    running_[index] = true;
    handlers_[index](door_);
    running_[index] = false;  // handlers end the program; this is only for one that does not
    return;
  }
}

void EventRuntime::bind(Event event, Handler handler) { handlers_[index_of(event)] = handler; }

void EventRuntime::raise(Event event) {
  for (Event queued : pending_) {
    if (queued == event) return;
  }
  pending_.push_back(event);
}

// Function keys become events once enabled; before that they are keys like any other.
void EventRuntime::collect_keys() {
  while (auto key = platform_.keyboard.next_key()) {
    if (key->function_key == 0) {
      keys_.push_back(key->text);
    } else if (function_keys_enabled_) {
      raise(function_key_event(key->function_key));
    } else {
      keys_.push_back(extended_key(first_function_key_scan + key->function_key - 1));
    }
  }
}

// A hang-up is a lost carrier where the carrier is watched; any other signal asks the door to stop.
void EventRuntime::collect_signals() {
  for (int signal_number : platform_.signals.take_signals()) {
    if (signal_number == SIGHUP && link_.is_open() && link_.reports_carrier_loss()) {
      raise(Event::carrier_lost);
    } else {
      if (record_.stop_signal == 0) record_.stop_signal = signal_number;
      raise(Event::stop);
    }
  }
}

bool EventRuntime::key_waiting() {
  collect_keys();
  return !keys_.empty();
}

std::string EventRuntime::take_key() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool EventRuntime::dispatchable_pending() const {
  if (trap_active_) return false;
  for (Event queued : pending_) {
    int index = index_of(queued);
    if (!running_[index] && handlers_[index] != nullptr) return true;
  }
  return false;
}

}  // namespace tavolen
