#include "session/door_services.h"

#include <algorithm>

namespace tavolen {

namespace {

constexpr double seconds_per_day = 86400.0;
// While the line holds a send back, the carrier and the events are looked at this often at least.
constexpr double held_look_seconds = 0.25;
// A pseudo-terminal can say it has room and then take nothing; the door then waits this long without
// asking it, twice as long each time up to held_look_seconds, so that it never spins.
constexpr double first_backoff_seconds = 0.001;
// The most the door waits for the line to take its last bytes before it hangs up or closes.
constexpr double last_bytes_seconds = 3;
// A stop signal asks for a quick end: the line gets only this long to take what was sent.
constexpr double stop_drain_seconds = 0.25;

}  // namespace

double seconds_between(double earlier, double later) {
  double difference = later - earlier;
  return difference < 0 ? difference + seconds_per_day : difference;
}

DoorServices::DoorServices(Platform& platform, EventRuntime& events)
    : platform_(platform), events_(events), console_(platform.display), link_(platform.lines) {}

void DoorServices::end_program(int status) {
  console_.flush();
  throw SessionEnd{status};
}

// --- Serial link ---

void DoorServices::open_caller_port(const PortRequest& request) {
  events_.step();
  link_.open_caller_port(request);
}

void DoorServices::set_carrier_watch(CarrierWatch watch) {
  events_.step();
  link_.set_carrier_watch(watch);
}

// The bytes are gathered and go out in large writes; a line that holds them back is waited for with
// the events checked, as between two steps.
void DoorServices::send_to_caller(std::string_view text) {
  events_.step();
  for (;;) {
    text.remove_prefix(link_.gather(text));
    if (text.empty()) return;
    wait_while_held(0);
  }
}

// The caller's answer is looked for only once the caller has everything sent before.
bool DoorServices::caller_input_waiting() {
  events_.step();
  flush_line(0);
  return link_.caller_input_waiting();
}

// Writes everything gathered, waiting for the line at most `limit_seconds` (0: as long as it takes).
void DoorServices::flush_line(double limit_seconds) {
  link_.end_gather();
  wait_while_held(limit_seconds);
}

// Waits while the line holds gathered bytes back, the events checked between looks. A line that takes
// no byte for its stall time has lost its carrier; after `limit_seconds` (0: none) the rest is dropped.
void DoorServices::wait_while_held(double limit_seconds) {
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
    events_.step();
    std::uint64_t before = link_.bytes_taken();
    link_.push();
    bool progress = link_.bytes_taken() != before;
    backoff = progress ? 0 : std::clamp(backoff * 2, first_backoff_seconds, held_look_seconds);
  }
}

int DoorServices::read_caller_byte() {
  events_.step();
  return link_.read_caller_byte();
}

void DoorServices::discard_caller_input() {
  events_.step();
  link_.discard_caller_input();
}

// What was sent goes out before the line drops.
void DoorServices::drop_dtr() {
  events_.step();
  flush_line(last_bytes_seconds);
  link_.set_dtr(false);
}

// What was sent is taken before the line is closed, but the carrier-lost handler has nobody to wait for
// and a stop signal asks for a quick end.
void DoorServices::close_caller_port() {
  events_.step();
  bool lost = events_.handler_running(Event::carrier_lost);
  bool stopping = events_.handler_running(Event::stop);
  if (lost) link_.cut_short();
  else flush_line(stopping ? stop_drain_seconds : last_bytes_seconds);
  link_.close_caller_port(lost ? 0 : stopping ? stop_drain_seconds : Line::usual_drain_seconds);
}

// --- Local console ---

void DoorServices::print(std::string_view text) {
  events_.step();
  console_.print(text, false);
}

void DoorServices::print_line(std::string_view text) {
  events_.step();
  console_.print(text, true);
}

void DoorServices::print_number(long value) { print(format_number(value)); }

void DoorServices::print_template(double value) { print(format_template(value)); }

void DoorServices::tab_to(int column) {
  events_.step();
  console_.tab_to(column);
}

void DoorServices::set_colours(int foreground, int background) {
  events_.step();
  console_.set_colours(foreground, background);
}

void DoorServices::set_view_port(int top, int bottom) {
  events_.step();
  console_.set_view_port(top, bottom);
}

void DoorServices::clear_view_port() {
  events_.step();
  console_.clear_view_port();
}

int DoorServices::cursor_row() {
  events_.step();
  return console_.model().cursor_row();
}

int DoorServices::cursor_column() {
  events_.step();
  return console_.model().cursor_column();
}

void DoorServices::move_cursor(int row, int column, bool visible) {
  events_.step();
  console_.move_cursor(row, column, visible);
}

void DoorServices::beep() {
  events_.step();
  console_.beep();
}

std::string DoorServices::read_key() {
  events_.step();
  return events_.take_key();
}

void DoorServices::pause(int seconds) {
  events_.step();
  flush_line(0);
  double start = platform_.clock.seconds_since_midnight();
  for (;;) {
    events_.collect_signals();
    if (events_.key_waiting() || events_.dispatchable_pending()) break;
    double left = seconds - seconds_between(start, platform_.clock.seconds_since_midnight());
    if (left <= 0) break;
    platform_.waiter.wait_for_input(left, -1);
  }
  events_.step();
}

// --- Clock ---

double DoorServices::clock() {
  events_.step();
  return platform_.clock.seconds_since_midnight();
}

std::string DoorServices::time_text() {
  events_.step();
  return platform_.clock.time_text();
}

std::string DoorServices::date_text() {
  events_.step();
  return platform_.clock.date_text();
}

// Keys already taken from the keyboard do not cut the wait short: whoever waits reads them first.
void DoorServices::wait_for_input(double seconds) {
  events_.step();
  flush_line(0);
  if (events_.dispatchable_pending()) return;
  platform_.waiter.wait_for_input(seconds, link_.poll_fd());
}

// --- Files ---

TextFileReader DoorServices::open_text_file(std::string_view dos_name, LineEnds ends) {
  events_.step();
  return TextFileReader(platform_.files.open_for_reading(dos_name), ends);
}

TextFileReader DoorServices::open_gallery_text_file(std::string_view dos_name, LineEnds ends) {
  events_.step();
  return TextFileReader(platform_.files.open_gallery_file(dos_name), ends);
}

FileKind DoorServices::gallery_file_kind(std::string_view dos_name) {
  events_.step();
  return platform_.files.gallery_file_kind(dos_name);
}

void DoorServices::close_file(TextFileReader& file) {
  file.close();
  events_.step();
}

void DoorServices::append_to_file(std::string_view dos_name, std::string_view bytes) {
  events_.step();
  platform_.files.append_file(dos_name, bytes);
}

bool DoorServices::normal_file_exists(std::string_view dos_name) {
  events_.step();
  return platform_.files.normal_file_exists(dos_name);
}

}  // namespace tavolen
