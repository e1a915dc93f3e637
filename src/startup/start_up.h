// The program's entry: from the command line through the session set-up to the main menu.
#pragma once

#include <string_view>

#include "session/door.h"

namespace tavolen {

// The command-line text: the tail after the program name with leading blanks removed and a to z
// upper-cased, ending at the first CR or NUL.
Text command_line_text(std::string_view tail);

// The command-line text before its upper-casing: the name as the sysop wrote it, looked for first.
Text command_line_as_written(std::string_view tail);

// The port of a drop-file line 1: "COM0:" to "COM4:" byte for byte give 0 to 4, anything else 0.
std::int16_t port_from(const Text& line);

// Runs the whole door for the command-line tail over `platform` and returns the exit status.
int run_door(Platform& platform, std::string_view command_line_tail);

// The transcript line that opens a session: the date and time ("MM-DD-YYYY" and "HH:MM:SS" as the
// clock gives them), the port and the caller's name, security level, speed and minutes left as DOOR.SYS
// gives them; without `lines` (the door ended before DOOR.SYS was read) it says there is no caller.
Text session_opening_line(const Text& date_text, const Text& time_text, const DropFileLines* lines);

// The transcript line that closes a session: the time, how it ended and the exit status.
Text session_closing_line(const Text& time_text, const Text& ending, int status);

// Shows the usage lines, logs error 201 in "TAVOLEN.ERR" and ends the program with status 0.
[[noreturn]] void report_usage_error(Door& door);

// Fills the session record from the drop file, opens the caller's port, arms the events, runs the RIP
// gate (and, for a caller without RIPscrip where the sysop offers pictures, asks what the terminal can
// show) and the first time check, then refuses the caller or enters the main menu.
[[noreturn]] void set_up_session(Door& door);

// Tells the sysop that the door cannot run locally and returns to the BBS.
[[noreturn]] void refuse_local_caller(Door& door);

// Tells the caller that their terminal gave no RIPscrip answer and returns to the BBS.
[[noreturn]] void refuse_caller_without_rip(Door& door);

}  // namespace tavolen
