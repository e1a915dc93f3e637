#include "errors/error_trap.h"

#include <array>

#include "platform/failure.h"
#include "platform/local_console.h"
#include "session/closing_rendition.h"
#include "supervision/return_to_bbs.h"
#include "supervision/time_limit.h"

namespace tavolen {

namespace {

const Text error_log = "KORVENDA.ERR";
const Text advice = "Please check config file and documentation for proper setup.";
const Text console_indent(12, ' ');
constexpr int status_trap_failed = 255;

struct MessageRow {
  int number;
  FailureMessage message;
};

constexpr std::array<MessageRow, 10> message_table = {{
    {failure::bad_file_number, {"Bad drive or file name.", true, true}},
    {failure::file_not_found, {"File Not Found.", true, true}},
    {failure::disk_full, {"Disk Full, You have a problem!?!?!", false, true}},
    {failure::input_past_end, {"Input past end of file.", true, true}},
    {failure::bad_file_name, {"Bad drive or file name.", true, true}},
    {failure::device_unavailable, {"The drive you named is unavailable.", true, false}},
    {failure::permission_denied, {"Permission Denied.", true, true}},
    {failure::disk_not_ready, {"The drive was not ready. Check the drive!", true, false}},
    {failure::path_file_access, {"Path/File Access error.", true, true}},
    {failure::path_not_found, {"Path Not Found.", true, true}},
}};

constexpr FailureMessage unexpected = {"An unexpected FATAL error has occurred.", true, false};

// The message block: the row's lines, then the detail line, the beep before or after them all.
void show_failure_message(Door& door, const FailureMessage& message, const Text& detail_line) {
  if (message.beep_before) door.beep();
  door.print_line(console_indent + message.text);
  if (message.advice) door.print_line(console_indent + advice);
  if (!detail_line.empty()) door.print_line(console_indent + detail_line);
  if (!message.beep_before) door.beep();
}

// "(what the system said: where)", or nothing when neither is known.
Text reason_of(const RuntimeFailure& failure) {
  Text where = failure.detail.empty() || failure.looked_for.empty() ? "" : ": ";
  Text said = failure.detail + where + failure.looked_for;
  return said.empty() ? "" : " (" + said + ")";
}

// The log itself cannot be written: a console line for that failure and one for the failure that was
// to be logged (so that neither is lost), the port released, status 255.
[[noreturn]] void trap_failed(Door& door, const RuntimeFailure& inner, const RuntimeFailure& original) {
  door.print_line(" Error " + std::to_string(inner.number) + " while writing " + error_log + reason_of(inner) +
                  "; the failure could not be logged.");
  door.print_line(" The failure not logged: Error " + std::to_string(original.number) + ", " +
                  failure_message(original.number).text + reason_of(original));
  door.ending = "failure " + std::to_string(original.number) + " (" + failure_message(original.number).text +
                "), then failure " + std::to_string(inner.number) + " while writing " + error_log;
  close_session(door, status_trap_failed);
}

// The record line's time: the status check's clock text; before the first status check, once the
// session's start time has been read (a port that cannot be opened), the time of day now.
Text record_clock_text(Door& door) {
  if (!door.state.clock_text.empty() || !door.state.start_time_read) return door.state.clock_text;
  return clock_text_for(door.time_text());
}

}  // namespace

const FailureMessage& failure_message(int failure_number) {
  for (const MessageRow& row : message_table) {
    if (row.number == failure_number) return row.message;
  }
  return unexpected;
}

Text error_log_entry(int failure_number, const Text& clock_text, const Text& date_line) {
  const FailureMessage& message = failure_message(failure_number);
  Text entry = "ERROR " + format_number(failure_number) + "Occured at " + clock_text + " on " +
               date_line + "\r\n";
  entry.append(" ").append(message.text).append("\r\n");
  if (message.advice) entry += " " + advice + "\r\n";
  return entry + "\r\n";
}

Text failure_detail_line(const RuntimeFailure& failure) {
  if (failure.looked_for.empty()) return failure.detail.empty() ? Text() : "Reason: " + failure.detail;
  Text line = "Looked for " + failure.looked_for;
  return failure.detail.empty() ? line : line + ": " + failure.detail;
}

void error_trap(Door& door, const RuntimeFailure& failure) {
  door.enter_trap();
  const FailureMessage& message = failure_message(failure.number);
  door.ending = "failure " + std::to_string(failure.number) + " (" + message.text + ")";
  try {
    send_screen_reset(door);
    // The whole entry goes out in one write, so entries of doors running side by side never mix.
    door.append_to_file(error_log,
                        error_log_entry(failure.number, record_clock_text(door), door.state.date_line));
    show_failure_message(door, message, failure_detail_line(failure));
    show_notice(door, "An Error Has Occured! Please Notify Sysop!",
                {.blank_lines_before = 1, .blank_lines_after = 1});
  } catch (const RuntimeFailure& inner) {
    trap_failed(door, inner, failure);
  }
  close_session(door, 0);
}

void error_trap(Door& door, int failure_number) { error_trap(door, RuntimeFailure{failure_number, {}, {}}); }

}  // namespace tavolen
