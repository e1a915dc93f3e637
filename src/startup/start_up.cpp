/*
 * Runs one door session from command line to exit status. run_door builds the Door and hands it to
 * start_up, which reads the configuration file and then the drop file, opens the transcript, reads
 * the screen list and passes control to set_up_session. That step turns drop-file lines into
 * session state, opens the caller's link, settles how screens are shown and enters the main menu
 * or refuses the caller. Control comes back by exception: failures go to error_trap, and a
 * SessionEnd closes the transcript and supplies the status. door.ending, set on the way out,
 * becomes the reason in the transcript's last line.
 */
#include "startup/start_up.h"

#include <array>
#include <new>
#include <stdexcept>

#include "errors/error_trap.h"
#include "multitasker/desqview.h"
#include "platform/failure.h"
#include "screens/rendition.h"
#include "screens/rip_capability_test.h"
#include "screens/screen_flow.h"
#include "screens/terminal_query.h"
#include "startup/config_file.h"
#include "startup/drop_file.h"
#include "startup/screen_list.h"
#include "session/text_rules.h"
#include "supervision/return_to_bbs.h"
#include "supervision/sysop_keys.h"
#include "supervision/time_limit.h"

namespace tavolen {

namespace {

// The index is the port number, so port_from can return the position of the match. "COM0:" yields
// 0, the same as no match at all.
constexpr std::array<const char*, 5> port_names = {"COM0:", "COM1:", "COM2:", "COM3:", "COM4:"};

// Steps 3 onwards of the start-up: everything the error trap covers.
// The files are looked for as the sysop wrote their names; the door keeps its directory upper-cased.
[[noreturn]] void start_up(Door& door, const Text& command_line, const Text& as_written) {
  door.clear_view_port();
  door.state.dv_version = detect_desqview();
  door.print_line();
  if (command_line.empty()) report_usage_error(door);
  Text drop_file_dir_as_written = read_config_file_as_written(door, as_written);
  door.drop_file_dir = upper_case(drop_file_dir_as_written);
  read_drop_file(door, drop_file_dir_as_written);
  // Both this and the opening line below use drop_file_lines, so they must follow read_drop_file.
  door.console().mark_node(door.drop_file_lines[4]);
  door.console().open_session(session_opening_line(door.date_text(), door.time_text(), &door.drop_file_lines));
  make_date_line(door);
  read_screen_list(door);
  set_up_session(door);
}

// Closes the session in the transcript, opening it first when the door ended before DOOR.SYS was read.
// The platform's clock is read directly: no event may be dispatched once the session has ended.
void close_transcript(Door& door, Platform& platform, int status) {
  LocalConsole& console = door.console();
  if (!console.session_opened()) {
    console.open_session(session_opening_line(platform.clock.date_text(), platform.clock.time_text(), nullptr));
  }
  console.close_session(session_closing_line(platform.clock.time_text(), door.ending, status));
}

// "YYYY-MM-DD" from the clock's "MM-DD-YYYY"; any other form as it is.
Text iso_date(const Text& date_text) {
  if (date_text.size() != 10) return date_text;
  // "03-09-1996" becomes "1996-03-09": the year from offset 6, the month from 0, the day from 3.
  return date_text.substr(6, 4) + "-" + date_text.substr(0, 2) + "-" + date_text.substr(3, 2);
}

// A local session shows what line 1 says, since a near miss such as "COM1" is the usual reason.
Text port_text(const Text& line) {
  std::int16_t port = port_from(line);
  if (port > 0) return "COM" + std::to_string(port);
  return "no port (local; line 1 \"" + line + "\")";
}

// A drop-file line read as a 16-bit number; one that does not fit is failure 6, naming the line.
std::int16_t drop_file_number(const DropFileLines& lines, int index) {
  try {
    return to_int16(read_number(lines[index]));
  } catch (RuntimeFailure& failure) {
    // The failure is caught by reference and rethrown with a bare throw, so these details travel
    // with the same object to run_door's handler and on to error_trap.
    failure.looked_for = "DOOR.SYS line " + std::to_string(index);
    failure.detail = "\"" + lines[index] + "\" does not fit in a 16-bit number";
    throw;
  }
}

void open_the_link(Door& door) {
  SessionState& state = door.state;
  if (state.port_number == 0 || state.baud_rate == 0) {
    door.open_caller_port(PortRequest{.port = 0});
    door.set_carrier_watch(CarrierWatch::off);
    state.baud_text = "Local";
    state.is_local = true;
  } else {
    door.open_caller_port(PortRequest{.port = state.port_number});
    door.set_carrier_watch(CarrierWatch::report);
    state.is_local = false;
  }
}

// A remote caller whose terminal gave no RIPscrip answer gets text screens and pictures when the sysop
// offers them; a local log-on is refused whatever the setting.
bool offers_pictures(const Door& door) {
  const SessionState& state = door.state;
  return !state.rip_capable && !state.is_local && door.picture_settings().without_rip == WithoutRip::pictures;
}

// Ends each line with state.crlf, so set_up_session must have filled that in first.
void send_lines(Door& door, std::initializer_list<const char*> lines) {
  for (const char* line : lines) door.send_to_caller(line + door.state.crlf);
}

}  // namespace

Text command_line_as_written(std::string_view tail) {
  // The length 2 is needed because the set holds a NUL, which would otherwise end the literal
  // after the CR. With neither character present, end is npos and the whole tail is kept.
  std::size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  std::string_view text = tail.substr(0, end);
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? Text() : Text(text.substr(first));
}

Text command_line_text(std::string_view tail) { return upper_case(command_line_as_written(tail)); }

// The match is exact, colon and capitals included: "COM2:" gives 2, while "COM2", "com2:" and
// "COM5:" all give 0, which the session treats as local.
std::int16_t port_from(const Text& line) {
  for (std::size_t port = 0; port < port_names.size(); ++port) {
    if (line == port_names[port]) return static_cast<std::int16_t>(port);
  }
  return 0;
}

// The only return is in the SessionEnd handler, so start_up and error_trap must both leave by that
// exception. The inner handlers sit inside the outer try so that a SessionEnd thrown by error_trap
// is caught too. bad_alloc has to come before std::exception, its base class, or it would be
// reported as an internal failure.
int run_door(Platform& platform, std::string_view command_line_tail) {
  Door door(platform);
  Text command_line = command_line_text(command_line_tail);
  Text as_written = command_line_as_written(command_line_tail);
  door.bind(Event::stop, stop_requested);
  try {
    try {
      start_up(door, command_line, as_written);
    } catch (const RuntimeFailure& failure) {
      error_trap(door, failure);
    } catch (const std::bad_alloc&) {
      error_trap(door, RuntimeFailure{failure::out_of_memory, "out of memory", {}});
    } catch (const std::exception& problem) {
      error_trap(door, RuntimeFailure{failure::internal, problem.what(), {}});
    }
  } catch (const SessionEnd& end) {
    close_transcript(door, platform, end.status);
    return end.status;
  }
}

// The indices are DOOR.SYS line numbers. With a drop file the text after the time reads like
// "COM2: NAME, security 50, speed 19200, 45 minutes left"; a null `lines` gives the no-caller
// form.
Text session_opening_line(const Text& date_text, const Text& time_text, const DropFileLines* lines) {
  Text opening = "=== Tavolen session " + iso_date(date_text) + " " + time_text + ", ";
  if (!lines) return opening + "no caller: the door ended before DOOR.SYS was read";
  const DropFileLines& drop = *lines;
  return opening + port_text(drop[1]) + ": " + drop[10] + ", security " + drop[15] + ", speed " + drop[2] +
         ", " + drop[19] + " minutes left";
}

// An empty `ending` means no exit path recorded a reason, and is written as a plain return to the
// BBS.
Text session_closing_line(const Text& time_text, const Text& ending, int status) {
  return "=== Tavolen session ended " + time_text + ": " + (ending.empty() ? "returned to the BBS" : ending) +
         ", exit status " + std::to_string(status);
}

void report_usage_error(Door& door) {
  // Set before end_program, because the closing line is built from it once the session has ended.
  door.ending = "usage error 201, no configuration file named";
  door.clear_view_port();
  door.print_line();
  door.print_line(" Usage Example: TAVOLEN Config.CFG");
  door.set_colours(12);
  door.print_line(" Error 201.");
  door.set_colours(7);
  door.print_line(" Looked for the configuration file's name: none given (see tavolen --help)");
  door.append_to_file("TAVOLEN.ERR", "Error 201 has occured. .CFG File Not specified on command line\r\n");
  door.end_program(0);
}

void set_up_session(Door& door) {
  SessionState& state = door.state;
  const DropFileLines& lines = door.drop_file_lines;
  state.caller_name = lines[10];
  state.baud_text = lines[2];
  state.security_level = drop_file_number(lines, 15);
  state.start_time = door.clock();
  state.start_time_read = true;
  state.minutes_allowed = drop_file_number(lines, 19);
  state.program_title = "Tavolen ";
  state.version_text = "v1.20 ";
  state.crlf = "\r\n";
  state.port_number = port_from(lines[1]);
  state.baud_rate = state.port_number == 0 ? 0 : to_int32(read_number(lines[2]));
  open_the_link(door);
  arm_events(door);
  for (const Text& refusal : door.picture_settings().refusals) door.print_line(refusal);
  // A drop file that already says "RIP" spares the caller the capability test.
  if (lines[20] == "RIP") {
    state.rip_capable = true;
  } else {
    rip_capability_test(door);
  }
  // This must come before the rendition check below: a caller without RIPscrip who is given a text
  // rendition here passes it, and one still at Rendition::rip is refused.
  if (offers_pictures(door)) choose_text_rendition(door);
  check_time_and_status(door);
  if (state.baud_text == "Local") refuse_local_caller(door);
  if (!state.rip_capable && state.rendition == Rendition::rip) refuse_caller_without_rip(door);
  run_screens(door, Screen::main_menu);
}

void refuse_local_caller(Door& door) {
  door.ending = "refused, a local log-on";
  door.print_line("This door can only be used in conjunction with a RIP Graphics");
  door.print_line("compatible terminal program. It cannot at this time be used");
  door.print_line("Locally. Returning to BBS.");
  door.pause(4);
  return_to_bbs(door);
}

// Reached when the terminal is not RIP-capable and no text rendition was chosen. The explanation
// goes over the link and has its pause before return_to_bbs ends the visit.
void refuse_caller_without_rip(Door& door) {
  door.ending = "refused, no RIPscrip answer";
  send_lines(door, {"Your communications program does not respond to the RIP Graphics",
                    "Capability Query.", "Your system must be capable of displaying and interpreting",
                    "RIP Graphics Codes Before you can use this door.", "Returning you to the BBS."});
  door.print_line("User does not have RIP capability.");
  door.pause(4);
  return_to_bbs(door);
}

}  // namespace tavolen
