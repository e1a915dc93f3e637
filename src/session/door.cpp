#include "session/door.h"

#include <algorithm>
#include <csignal>

namespace tavolen {

namespace {

constexpr double seconds_per_day = 86400.0;
constexpr int first_function_key_scan = 59;  // F1's PC scan code; F2 to F4 follow
// While the line holds a send back, the carrier and the events are looked at this often at least.
constexpr double held_look_seconds = 0.25;
// A pseudo-terminal can say it has room and then take nothing; the door then waits this long without
// asking it, twice as long each time up to held_look_seconds, so that it never spins.
constexpr double first_backoff_seconds = 0.001;
// The most the door waits for the line to take its last bytes before it hangs up or closes.
constexpr double last_bytes_seconds = 3;
// A stop signal asks for a quick end: the line gets only this long to take what was sent.
constexpr double stop_drain_seconds = 0.25;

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

double seconds_between(double earlier, double later) {
  double difference = later - earlier;
  return difference < 0 ? difference + seconds_per_day : difference;
}

Door::Door(Platform& platform)
    : platform_(platform), console_(platform.display), link_(platform.lines) {
  link_.on_carrier_lost([this] { raise(Event::carrier_lost); });
  link_.on_input_dropped([this] { console_.print(input_dropped_line(), true); });
}

std::string input_dropped_line() {
  return "Caller input over " + std::to_string(caller_input_bound) + " bytes at once dropped.";
}

// --- Event checks ---

void Door::step() {
  collect_keys();
  collect_signals();
  if (trap_active_) return;
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    int index = index_of(*it);
    if (running_[index] || handlers_[index] == nullptr) continue;
    pending_.erase(it);
    ending = event_endings[index];
    if (index == index_of(Event::stop)) ending += std::to_string(stop_signal);
    link_.cut_short();  // the caller gets the event's bytes next, not the rest of what was gathered
    running_[index] = true;
    handlers_[index](*this);
    running_[index] = false;  // handlers end the program; this is only for one that does not
    return;
  }
}

void Door::bind(Event event, Handler handler) { handlers_[index_of(event)] = handler; }

void Door::raise(Event event) {
  for (Event queued : pending_) {
    if (queued == event) return;
  }
  pending_.push_back(event);
}

void Door::end_program(int status) {
  console_.flush();
  throw SessionEnd{status};
}

// Function keys become events once enabled; before that they are keys like any other.
void Door::collect_keys() {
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
void Door::collect_signals() {
  for (int signal_number : platform_.signals.take_signals()) {
    if (signal_number == SIGHUP && link_.is_open() && watch_mode_ == 2) {
      raise(Event::carrier_lost);
    } else {
      if (stop_signal == 0) stop_signal = signal_number;
      raise(Event::stop);
    }
  }
}

// --- Serial link ---

void Door::open_caller_port(int port, std::int16_t& interrupt_line, int data_bits, int parity,
                            std::int32_t speed, int flow_control, int fossil) {
  step();
  link_.open_caller_port(port, interrupt_line, data_bits, parity, speed, flow_control, fossil);
}

void Door::set_carrier_watch(int mode) {
  step();
  watch_mode_ = mode;
  link_.set_carrier_watch(mode);
}

// The bytes are gathered and go out in large writes; a line that holds them back is waited for with
// the events checked, as between two steps.
void Door::send_to_caller(std::string_view text) {
  step();
  for (;;) {
    text.remove_prefix(link_.gather(text));
    if (text.empty()) return;
    wait_while_held(0);
  }
}

// The caller's answer is looked for only once the caller has everything sent before.
bool Door::caller_input_waiting() {
  step();
  flush_line(0);
  return link_.caller_input_waiting();
}

// Writes everything gathered, waiting for the line at most `limit_seconds` (0: as long as it takes).
void Door::flush_line(double limit_seconds) {
  link_.end_gather();
  wait_while_held(limit_seconds);
}

// Waits while the line holds gathered bytes back, the events checked between looks. A line that takes
// no byte for its stall time has lost its carrier; after `limit_seconds` (0: none) the rest is dropped.
void Door::wait_while_held(double limit_seconds) {
  double start = platform_.clock.seconds_since_midnight();
  double progress_at = start;
  std::uint64_t taken = link_.bytes_taken();
  double backoff = 0;
  while (link_.held()) {
    double now = platform_.clock.seconds_since_midnight();
    if (link_.bytes_taken() != taken) {
      taken = link_.bytes_taken();
      progress_at = now;
    }
    double stall = link_.stall_seconds();
    double stalled_for = seconds_between(progress_at, now);
    double waited = seconds_between(start, now);
    if (stall > 0 && stalled_for >= stall) {
      link_.give_up_stalled();
    } else if (limit_seconds > 0 && waited >= limit_seconds) {
      link_.cut_short();
    } else {
      double look = held_look_seconds;
      if (stall > 0) look = std::min(look, stall - stalled_for);
      if (limit_seconds > 0) look = std::min(look, limit_seconds - waited);
      if (backoff > 0) platform_.waiter.wait_for_input(std::min(look, backoff), -1);
      else platform_.waiter.wait_for_room(look, link_.write_fd());
    }
    step();
    std::uint64_t before = link_.bytes_taken();
    link_.push();
    bool progress = link_.bytes_taken() != before;
    backoff = progress ? 0 : std::clamp(backoff * 2, first_backoff_seconds, held_look_seconds);
  }
}

int Door::read_caller_byte() {
  step();
  return link_.read_caller_byte();
}

void Door::discard_caller_input() {
  step();
  link_.discard_caller_input();
}

// What was sent goes out before the line drops.
void Door::set_dtr(int value) {
  step();
  flush_line(last_bytes_seconds);
  link_.set_dtr(value);
}

// What was sent is taken before the line is closed, but the carrier-lost handler has nobody to wait for
// and a stop signal asks for a quick end.
void Door::close_caller_port() {
  step();
  bool lost = handler_running(Event::carrier_lost);
  bool stopping = handler_running(Event::stop);
  if (lost) link_.cut_short();
  else flush_line(stopping ? stop_drain_seconds : last_bytes_seconds);
  link_.close_caller_port(lost ? 0 : stopping ? stop_drain_seconds : Line::usual_drain_seconds);
}

// --- Local console ---

void Door::print(std::string_view text) {
  step();
  console_.print(text, false);
}

void Door::print_line(std::string_view text) {
  step();
  console_.print(text, true);
}

void Door::print_number(long value) { print(format_number(value)); }

void Door::print_template(double value) { print(format_template(value)); }

void Door::tab_to(int column) {
  step();
  console_.tab_to(column);
}

void Door::set_colours(int foreground, int background) {
  step();
  console_.set_colours(foreground, background);
}

void Door::set_view_port(int top, int bottom) {
  step();
  console_.set_view_port(top, bottom);
}

void Door::clear_view_port() {
  step();
  console_.clear_view_port();
}

int Door::cursor_row() {
  step();
  return console_.model().cursor_row();
}

int Door::cursor_column() {
  step();
  return console_.model().cursor_column();
}

void Door::move_cursor(int row, int column, bool visible) {
  step();
  console_.move_cursor(row, column, visible);
}

void Door::beep() {
  step();
  console_.beep();
}

std::string Door::read_key() {
  step();
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// An event whose handler could run now: not while the trap runs, nor one held by its own handler.
bool Door::dispatchable_pending() const {
  if (trap_active_) return false;
  for (Event queued : pending_) {
    int index = index_of(queued);
    if (!running_[index] && handlers_[index] != nullptr) return true;
  }
  return false;
}

bool Door::key_waiting() {
  collect_keys();
  return !keys_.empty();
}

void Door::pause(int seconds) {
  step();
  flush_line(0);
  double start = platform_.clock.seconds_since_midnight();
  for (;;) {
    collect_signals();
    if (key_waiting() || dispatchable_pending()) break;
    double left = seconds - seconds_between(start, platform_.clock.seconds_since_midnight());
    if (left <= 0) break;
    platform_.waiter.wait_for_input(left, -1);
  }
  step();
}

// --- Clock ---

double Door::clock() {
  step();
  return platform_.clock.seconds_since_midnight();
}

std::string Door::time_text() {
  step();
  return platform_.clock.time_text();
}

std::string Door::date_text() {
  step();
  return platform_.clock.date_text();
}

// Keys already taken from the keyboard do not cut the wait short: whoever waits reads them first.
void Door::wait_for_input(double seconds) {
  step();
  flush_line(0);
  if (dispatchable_pending()) return;
  platform_.waiter.wait_for_input(seconds, link_.poll_fd());
}

// --- Files ---

TextFileReader Door::open_text_file(std::string_view dos_name, LineEnds ends) {
  step();
  return TextFileReader(platform_.files.open_for_reading(dos_name), ends);
}

TextFileReader Door::open_gallery_text_file(std::string_view dos_name, LineEnds ends) {
  step();
  return TextFileReader(platform_.files.open_gallery_file(dos_name), ends);
}

FileKind Door::gallery_file_kind(std::string_view dos_name) {
  step();
  return platform_.files.gallery_file_kind(dos_name);
}

void Door::close_file(TextFileReader& file) {
  file.close();
  step();
}

void Door::append_to_file(std::string_view dos_name, std::string_view bytes) {
  step();
  platform_.files.append_file(dos_name, bytes);
}

bool Door::normal_file_exists(std::string_view dos_name) {
  step();
  return platform_.files.normal_file_exists(dos_name);
}

}  // namespace tavolen
