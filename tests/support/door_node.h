// A node directory in the fake world, ready for one session: the configuration file, DOOR.SYS and
// FILELIST.DAT, a caller who answers like a RIPscrip terminal, and the door run over it all.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "session/session_state.h"

namespace tavolen::fake {

// What the door sends at the end of each screen, for scripting a caller.
extern const std::string query;
extern const std::string menu_end;
extern const std::string chooser_end;
extern const std::string enter_prompt_end;
extern const std::string closing_lines;
extern const std::string enter_prompt;

struct DoorNode {
  DoorNode();

  FakePlatform fake;
  std::array<std::string, 36> drop_lines{};  // 1 to 35
  std::vector<std::string> screen_list_lines;
  std::string config = "c:\\bbs\\node1\r\nunused\r\n";

  // Writes the three files into the fake file system (call again after changing them).
  void write_files();
  // The caller answers the RIPscrip query `delay` seconds after it arrives.
  void answers_query(std::string answer = "RIPSCRIP015400", double delay = 0.05);
  // The caller sends `reply` once the door has sent `trigger`.
  void on(std::string trigger, std::string reply, double delay = 0.5);
  // A caller who tours every screen: the chooser, screen A and Enter, X, the credits and Enter, Q.
  void tours_every_screen();
  // The screen list of a new node as the chooser shows it, empty descriptions filled in.
  static ScreenList screens_as_shown();
  // Writes the files and runs the door with `tail` as its command line; returns the exit status.
  int run(const std::string& tail = "node.cfg");
  // Runs the door over the files as they stand, without writing them first.
  int run_as_is(const std::string& tail = "node.cfg");

  const std::string& sent() const { return fake.world.sent; }
  const std::vector<std::string>& console_lines() const { return fake.display.lines; }
  // The fatal error log's content, empty when there is none.
  std::string error_log() const;
};

// The lines 1 to 35 of a remote caller's DOOR.SYS: COM1 at 38400, Ada Quill, security 30, an hour left,
// graphics mode "GR" (index 0 unused).
std::array<std::string, 36> remote_caller_drop_lines();

// Joins lines, each followed by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);

}  // namespace tavolen::fake
