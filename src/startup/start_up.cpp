#include "startup/start_up.h"

#include <array>
#include <new>
#include <stdexcept>

#include "errors/error_trap.h"
#include "multitasker/desqview.h"
#include "platform/failure.h"
#include "screens/rip_capability_test.h"
#include "screens/screen_flow.h"
#include "startup/config_file.h"
#include "startup/drop_file.h"
#include "startup/screen_list.h"
#include "session/text_rules.h"
#include "supervision/return_to_bbs.h"
#include "supervision/sysop_keys.h"
#include "supervision/time_limit.h"

namespace tavolen {

namespace {

constexpr std::array<const char*, 5> port_names = {"COM0:", "COM1:", "COM2:", "COM3:", "COM4:"};

// Steps 3 onwards of the start-up: everything the error trap covers.
[[noreturn]] void start_up(Door& door, const Text& command_line) {
  door.clear_view_port();
  door.state.dv_version = detect_desqview();
  door.print_line();
  if (command_line.empty()) report_usage_error(door);
  door.drop_file_dir = read_config_file(door, command_line);
  read_drop_file(door, door.drop_file_dir);
  make_date_line(door);
  read_screen_list(door);
  set_up_session(door);
}

void open_the_link(Door& door) {
  SessionState& state = door.state;
  std::int16_t interrupt_line = 0;
  if (state.port_number == 0 || state.baud_rate == 0) {
    door.open_caller_port(0, interrupt_line, 0, 0, 0, 2, 0);
    door.set_carrier_watch(1);
    state.baud_text = "Local";
    state.is_local = true;
  } else {
    door.open_caller_port(state.port_number, interrupt_line, 0, 0, 0, 2, 0);
    door.set_carrier_watch(2);
    state.is_local = false;
  }
}

void send_lines(Door& door, std::initializer_list<const char*> lines) {
  for (const char* line : lines) door.send_to_caller(line + door.state.crlf);
}

}  // namespace

Text command_line_text(std::string_view tail) {
  std::size_t end = tail.find_first_of(std::string_view("\r\0", 2));
  std::string_view text = tail.substr(0, end);
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? Text() : upper_case(text.substr(first));
}

std::int16_t port_from(const Text& line) {
  for (std::size_t port = 0; port < port_names.size(); ++port) {
    if (line == port_names[port]) return static_cast<std::int16_t>(port);
  }
  return 0;
}

int run_door(Platform& platform, std::string_view command_line_tail) {
  Door door(platform);
  Text command_line = command_line_text(command_line_tail);
  door.bind(Event::stop, stop_requested);
  try {
    try {
      start_up(door, command_line);
    } catch (const RuntimeFailure& failure) {
      error_trap(door, failure.number);
    } catch (const std::bad_alloc&) {
      error_trap(door, failure::out_of_memory);
    } catch (const std::exception&) {
      error_trap(door, failure::internal);
    }
  } catch (const SessionEnd& end) {
    return end.status;
  }
}

void report_usage_error(Door& door) {
  door.clear_view_port();
  door.print_line();
  door.print_line(" Usage Example: TAVOLEN Config.CFG");
  door.set_colours(12);
  door.print_line(" Error 201.");
  door.set_colours(7);
  door.append_to_file("TAVOLEN.ERR", "Error 201 has occured. .CFG File Not specified on command line\r\n");
  door.end_program(0);
}

void set_up_session(Door& door) {
  SessionState& state = door.state;
  const DropFileLines& lines = door.drop_file_lines;
  state.caller_name = lines[10];
  state.baud_text = lines[2];
  state.security_level = to_int16(read_number(lines[15]));
  state.start_time = door.clock();
  state.minutes_allowed = to_int16(read_number(lines[19]));
  state.program_title = "Tavolen ";
  state.version_text = "v1.20 ";
  state.crlf = "\r\n";
  state.port_number = port_from(lines[1]);
  state.baud_rate = state.port_number == 0 ? 0 : to_int32(read_number(lines[2]));
  open_the_link(door);
  arm_events(door);
  if (lines[20] == "RIP") {
    state.rip_capable = true;
  } else {
    rip_capability_test(door);
  }
  check_time_and_status(door);
  if (state.baud_text == "Local") refuse_local_caller(door);
  if (!state.rip_capable) refuse_caller_without_rip(door);
  run_screens(door, Screen::main_menu);
}

void refuse_local_caller(Door& door) {
  door.print_line("This door can only be used in conjunction with a RIP Graphics");
  door.print_line("compatible terminal program. It cannot at this time be used");
  door.print_line("Locally. Returning to BBS.");
  door.pause(4);
  return_to_bbs(door);
}

void refuse_caller_without_rip(Door& door) {
  send_lines(door, {"Your communications program does not respond to the RIP Graphics",
                    "Capability Query.", "Your system must be capable of displaying and interpreting",
                    "RIP Graphics Codes Before you can use this door.", "Returning you to the BBS."});
  door.print_line("User does not have RIP capability.");
  door.pause(4);
  return_to_bbs(door);
}

}  // namespace tavolen
