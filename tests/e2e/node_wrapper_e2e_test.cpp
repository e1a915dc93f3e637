// The host wrapper tavolen-node as BBS hosts run it: the caller on a cooked pseudo-terminal as standard
// input and output (or on a descriptor), a DOOR.SYS as each host writes it, the gallery in TAVOLEN_HOME.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "caller_session.h"
#include "door_node.h"
#include "screens/main_menu.h"

namespace tavolen::e2e {
namespace {

namespace fs = std::filesystem;
using caller::CallerSession;
using caller::ConsoleMode;
using caller::DoorLaunch;
using caller::LineRoute;
using caller::Millis;
using fake::closing_lines;
using fake::menu_end;
using fake::query;

constexpr Millis limit{5000};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lines 1 to 35 of a remote caller's DOOR.SYS with some lines replaced, each ended by `line_end`.
std::string door_sys(const std::map<int, std::string>& changed, const std::string& line_end = "\r\n") {
  std::array<std::string, 36> lines = fake::remote_caller_drop_lines();
  for (const auto& [number, text] : changed) lines[static_cast<std::size_t>(number)] = text;
  std::string text;
  for (int i = 1; i <= 35; ++i) text += lines[static_cast<std::size_t>(i)] + line_end;
  return text;
}

// The lines of a CR LF text, 1 to N (index 0 unused).
std::vector<std::string> crlf_split(const std::string& text) {
  std::vector<std::string> lines{""};
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// `text` with every CR LF turned into LF.
std::string lf_only(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// True when `line` begins with a date and time as "2026-12-23 22:40:01 ".
bool stamped(const std::string& line) {
  const std::string form = "0000-00-00 00:00:00 ";
  if (line.size() < form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i)
    if (form[i] == '0' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != form[i]) return false;
  return true;
}

// What the caller receives in a session that answers the query and quits at the main menu.
std::string menu_session() {
  std::string menu;
  for (const std::string& line : main_menu_lines()) menu += line + "\r\n";
  return query + "\f\r\n!|*\r\n" + menu + closing_lines;
}

// A host machine in a temporary folder: the gallery (TAVOLEN_HOME), the BBS's node directories, the
// console transcript, and the wrapper started the way a host starts it.
class HostMachine {
 public:
  HostMachine() {
    char pattern[] = "/tmp/tavolen-wrapper-XXXXXX";
    root = ::mkdtemp(pattern);
    fs::create_directories(gallery());
    fs::create_directories(root / "bbs" / "node1");
    std::string list;
    for (int k = 1; k <= 20; ++k) {
      std::string name = k == 1 ? "HARBOUR.RIP" : "";
      name.resize(14, ' ');
      list += name + "Screen " + std::to_string(k) + "\r\n";
    }
    write_file(gallery() / "FILELIST.DAT", list);
    write_file(gallery() / "HARBOUR.RIP", "!|*|c0F|L00001010|#|#|#\r\n");
  }
  // The wrapper's cleaner and a door ended by a signal may still write a line or remove a copy while the
  // folder goes: a few tries, so that nothing is left in /tmp.
  ~HostMachine() {
    for (int attempt = 0; attempt < 20 && fs::exists(root); ++attempt) {
      std::error_code ignored;
      fs::remove_all(root, ignored);
      if (fs::exists(root)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  fs::path gallery() const { return root / "gallery"; }
  fs::path transcript() const { return root / "console.log"; }
  fs::path copies() const { return gallery() / "nodes"; }
  // Writes a drop file for node `node` under bbs/ and returns its path.
  fs::path drop_file(const std::string& bytes, const std::string& node = "node1",
                     const std::string& name = "DOOR.SYS") const {
    fs::create_directories(root / "bbs" / node);
    fs::path path = root / "bbs" / node / name;
    write_file(path, bytes);
    return path;
  }

  // The wrapper with `arguments`, the caller on its standard input and output, its standard error
  // captured, the transcript in console.log; `environment` adds to or replaces the host's variables.
  DoorLaunch launch(std::vector<std::string> arguments,
                    std::vector<std::pair<std::string, std::string>> environment = {}) const {
    DoorLaunch door;
    door.argv = {TAVOLEN_NODE_BINARY};
    door.argv.insert(door.argv.end(), arguments.begin(), arguments.end());
    door.working_dir = root;  // the host's own directory, not the gallery
    door.line = LineRoute::stdio;
    door.console = ConsoleMode::capture;
    door.environment = {{"TAVOLEN_HOME", gallery().string()},
                        {"TAVOLEN_CONSOLE", transcript().string()},
                        {"DOOR_SOCKET_FD", ""},
                        {"TAVOLEN_DOOR", ""}};
    for (auto& [name, value] : environment) {
      auto same = std::find_if(door.environment.begin(), door.environment.end(),
                               [&](const auto& pair) { return pair.first == name; });
      if (same != door.environment.end()) same->second = value;
      else door.environment.emplace_back(name, value);
    }
    return door;
  }

  // The session's copy of the drop file, read while its door runs.
  std::string copy_of(pid_t door) const { return read_file(copies() / std::to_string(door) / "DOOR.SYS"); }

  // True once no copy is left in the gallery, nor their folder (they go a moment after the door ends).
  bool copies_gone() const {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);;) {
      if (!fs::exists(copies())) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The names in the gallery directory, sorted.
  std::vector<std::string> gallery_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(gallery())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root;
};

// Answers the door's query and waits for the main menu.
void answer_and_reach_menu(CallerSession& session) {
  ASSERT_TRUE(session.wait_for(query, limit));
  ASSERT_TRUE(session.send("RIPSCRIP015400"));
  ASSERT_TRUE(session.wait_for(menu_end, limit));
}

// Quits at the main menu and waits for the door's end; its exit status, or -1.
int quit_from_menu(CallerSession& session) {
  session.settle(Millis(150), limit);
  if (!session.send("Q")) return -1;
  std::optional<caller::ExitStatus> status = session.wait_exit(limit);
  return status && status->exited ? status->code : -1;
}

TEST(NodeWrapper, RunsTheDoorWhateverPortAndSpeedTheHostWrites) {
  struct Case {
    const char* port;
    const char* speed;
    const char* line_end;
    const char* speed_given;  // line 2 of the door's copy
  };
  const Case cases[] = {
      {"COM0:", "0", "\r\n", "38400"},     {"COM2:", "38400", "\r\n", "38400"},
      {"COM1", "19200", "\r\n", "19200"},  {"com2:", "2400", "\r\n", "2400"},
      {"COM4", "0", "\n", "38400"},        {"COM1:", "38400", "\n", "38400"},
      {"", "Local", "\r\n", "38400"},      {"TELNET", "115200", "\n", "115200"},
      {"COM3:", " 0.4", "\r\n", "38400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line 1 '") + c.port + "', line 2 '" + c.speed + "'" +
                 (c.line_end[0] == '\n' ? ", LF line ends" : ""));
    HostMachine host;
    std::string hosts_file = door_sys({{1, c.port}, {2, c.speed}}, c.line_end);
    fs::path drop = host.drop_file(hosts_file);
    CallerSession session;
    session.start(host.launch({drop.string()}));
    answer_and_reach_menu(session);
    std::vector<std::string> copy = crlf_split(host.copy_of(session.pid()));
    std::vector<std::string> expected = crlf_split(door_sys({{1, "COM1:"}, {2, c.speed_given}}));
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(quit_from_menu(session), 0);
    EXPECT_EQ(session.received(), menu_session());
    EXPECT_EQ(read_file(drop), hosts_file);
    EXPECT_TRUE(host.copies_gone());
    EXPECT_EQ(host.gallery_names(), (std::vector<std::string>{"FILELIST.DAT", "HARBOUR.RIP"}));
    EXPECT_EQ(session.console_output(), "");
  }
}

TEST(NodeWrapper, LineNineteenIsCutToTheSecondsOfLineEighteen) {
  struct Case {
    const char* seconds;  // line 18
    const char* minutes;  // line 19 as the host wrote it
    const char* given;    // line 19 of the door's copy
  };
  const Case cases[] = {
      {"600", "255", "10"},  {"659", "256", "10"}, {"3600", "60", "60"}, {"3600", "255", "60"},
      {"7200", "60", "60"},  {"179", "60", "2"},   {" 600 ", "255", "10"}, {"0", "60", "60"},
      {"", "60", "60"},      {"abc", "60", "60"},  {"-600", "60", "60"}, {"600", "x", "x"},
      {"600.5", "255", "255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line 18 '") + c.seconds + "', line 19 '" + c.minutes + "'");
    HostMachine host;
    fs::path drop = host.drop_file(door_sys({{18, c.seconds}, {19, c.minutes}}, "\n"));
    CallerSession session;
    session.start(host.launch({drop.string()}));
    ASSERT_TRUE(session.wait_for(query, limit));
    EXPECT_EQ(crlf_split(host.copy_of(session.pid())),
              crlf_split(door_sys({{18, c.seconds}, {19, c.given}})));
    session.hang_up();
    EXPECT_TRUE(session.wait_exit(limit));
    EXPECT_TRUE(host.copies_gone());
  }
}

// The text that a console painted on a terminal shows along the way: printable bytes as they come, a
// cursor move to the right as that many blanks, every other control sequence left out.
std::string painted_text(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\033') {
      text += bytes[i];
      continue;
    }
    if (i + 1 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
      i += 2;  // a character set chosen
      continue;
    }
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ++i;
      continue;
    }
    std::size_t end = bytes.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz@`", i + 2);
    if (end == std::string::npos) break;
    if (bytes[end] == 'C') {
      std::string count = bytes.substr(i + 2, end - i - 2);
      text.append(count.empty() ? 1 : static_cast<std::size_t>(std::stoi(count)), ' ');
    }
    i = end;
  }
  return text;
}

TEST(NodeWrapper, TheStatusLineShowsTheMinutesThatLineEighteenLeaves) {
  HostMachine host;
  fs::path drop = host.drop_file(door_sys({{18, "600"}, {19, "255"}}));
  CallerSession session;
  DoorLaunch launch = host.launch({drop.string()});
  launch.console = ConsoleMode::terminal;  // painted on an 80 by 25 terminal, named in TAVOLEN_CONSOLE
  std::erase_if(launch.environment, [](const auto& pair) { return pair.first == "TAVOLEN_CONSOLE"; });
  session.start(launch);
  answer_and_reach_menu(session);
  EXPECT_EQ(quit_from_menu(session), 0);
  std::string status_line = painted_text(session.console_output());
  EXPECT_NE(status_line.find("TL: 10 "), std::string::npos) << status_line;
  EXPECT_EQ(status_line.find("TL: 255"), std::string::npos);
}

TEST(NodeWrapper, TwoNodesAtOnceHaveACopyEach) {
  HostMachine host;
  fs::path first = host.drop_file(door_sys({{10, "Ada Quill"}}), "node1");
  fs::path second = host.drop_file(door_sys({{10, "Bo Reed"}}, "\n"), "node2", "door.sys");
  CallerSession one, two;
  one.start(host.launch({first.string()}));
  two.start(host.launch({second.string()}));
  ASSERT_TRUE(one.wait_for(query, limit));
  ASSERT_TRUE(two.wait_for(query, limit));
  EXPECT_EQ(crlf_split(host.copy_of(one.pid()))[10], "Ada Quill");
  EXPECT_EQ(crlf_split(host.copy_of(two.pid()))[10], "Bo Reed");
  for (CallerSession* session : {&one, &two}) {
    ASSERT_TRUE(session->send("RIPSCRIP015400"));
    ASSERT_TRUE(session->wait_for(menu_end, limit));
  }
  EXPECT_EQ(quit_from_menu(one), 0);
  EXPECT_TRUE(fs::exists(host.copies() / std::to_string(two.pid()))) << "the first end took the other's copy";
  EXPECT_EQ(quit_from_menu(two), 0);
  EXPECT_EQ(one.received(), menu_session());
  EXPECT_EQ(two.received(), menu_session());
  EXPECT_TRUE(host.copies_gone());
}

TEST(NodeWrapper, RemovesCopiesWhoseDoorIsGoneAndKeepsTheOthers) {
  HostMachine host;
  fs::path drop = host.drop_file(door_sys({}));
  fs::path stale = host.copies() / "999999999";  // above any process id the kernel gives
  fs::path running = host.copies() / std::to_string(::getpid());
  fs::create_directories(stale);
  fs::create_directories(running);
  write_file(stale / "DOOR.SYS", door_sys({}));
  CallerSession session;
  session.start(host.launch({drop.string()}));
  answer_and_reach_menu(session);
  EXPECT_EQ(quit_from_menu(session), 0);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
}

TEST(NodeWrapper, TakesTheCallersDescriptorFromFdOrDoorSocketFd) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* door_socket_fd;
    int line_fd;
  };
  const Case cases[] = {
      {"DOOR_SOCKET_FD", {}, "5", 5},
      {"--fd", {"--fd", "6"}, "", 6},
      {"--fd=", {"--fd=07"}, "", 7},
      {"--fd before DOOR_SOCKET_FD", {"--fd", "4"}, "5", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostMachine host;
    std::vector<std::string> arguments = c.options;
    arguments.push_back(host.drop_file(door_sys({})).string());
    DoorLaunch launch = host.launch(arguments, {{"DOOR_SOCKET_FD", c.door_socket_fd}});
    launch.line = LineRoute::descriptor;  // standard input and output lead nowhere
    launch.line_fd = c.line_fd;
    CallerSession session;
    session.start(launch);
    answer_and_reach_menu(session);
    EXPECT_EQ(quit_from_menu(session), 0);
    EXPECT_EQ(session.received(), menu_session());
  }
}

// Needs the door's telnet line (TAVOLEN_COM1=telnet:N).
TEST(NodeWrapper, TelnetRunsTheLineOnTheDescriptorAsATelnetConnection) {
  HostMachine host;
  DoorLaunch launch = host.launch({"--telnet", host.drop_file(door_sys({})).string()}, {{"DOOR_SOCKET_FD", "5"}});
  launch.line = LineRoute::descriptor;
  launch.line_fd = 5;
  CallerSession session;
  session.start(launch);
  ASSERT_TRUE(session.wait_for(query, limit));
  ASSERT_TRUE(session.send("RIPSCRIP\xFF\xF1" "015400"));  // a telnet NOP inside the answer
  ASSERT_TRUE(session.wait_for(menu_end, limit));
  session.settle(Millis(150), limit);
  ASSERT_TRUE(session.send("\xFF\xF6Q"));  // Are You There, then Q
  ASSERT_TRUE(session.wait_exit(limit));
  EXPECT_EQ(session.received(), menu_session());
}

// Needs the door's LF line ends (TAVOLEN_LINE_ENDS=lf).
TEST(NodeWrapper, HostAddsCrMakesTheDoorSendLfForCrLf) {
  HostMachine host;
  CallerSession session;
  session.start(host.launch({"--host-adds-cr", host.drop_file(door_sys({})).string()}));
  ASSERT_TRUE(session.wait_for("\033[!\n", limit));
  ASSERT_TRUE(session.send("RIPSCRIP015400"));
  ASSERT_TRUE(session.wait_for(lf_only(menu_end), limit));
  EXPECT_EQ(quit_from_menu(session), 0);
  EXPECT_EQ(session.received(), lf_only(menu_session()));
}

TEST(NodeWrapper, BecomesTheDoorSoTheHostsSignalsReachIt) {
  struct Case {
    int signal;
    bool exits;  // true: the door ends with status 0; false: the signal ends it
  };
  for (Case c : {Case{SIGHUP, true}, Case{SIGKILL, false}}) {
    SCOPED_TRACE(::strsignal(c.signal));
    HostMachine host;
    CallerSession session;
    session.start(host.launch({host.drop_file(door_sys({})).string()}));
    answer_and_reach_menu(session);
    fs::path program = fs::read_symlink("/proc/" + std::to_string(session.pid()) + "/exe");
    EXPECT_EQ(program, fs::canonical(TAVOLEN_BINARY));
    ASSERT_EQ(::kill(session.pid(), c.signal), 0);
    std::optional<caller::ExitStatus> status = session.wait_exit(Millis(2000));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->is(0), c.exits) << status->text();
    EXPECT_TRUE(host.copies_gone()) << "even a door that was killed leaves no copy";
  }
}

TEST(NodeWrapper, FindsDoorSysInTheDirectoryNamedPreferringUpperCase) {
  HostMachine host;
  host.drop_file(door_sys({{10, "Bo Reed"}}), "node2", "door.sys");
  host.drop_file(door_sys({{10, "Ada Quill"}}), "node3", "DOOR.SYS");
  host.drop_file(door_sys({{10, "Bo Reed"}}), "node3", "door.sys");
  for (auto [node, name] : {std::pair{"node2", "Bo Reed"}, std::pair{"node3", "Ada Quill"}}) {
    SCOPED_TRACE(node);
    CallerSession session;
    session.start(host.launch({(host.root / "bbs" / node).string()}));
    ASSERT_TRUE(session.wait_for(query, limit));
    EXPECT_EQ(crlf_split(host.copy_of(session.pid()))[10], name);
    session.hang_up();
    EXPECT_TRUE(session.wait_exit(limit));
  }
}

TEST(NodeWrapper, SaysWhyTheDoorDidNotStartOnStandardErrorAndInTheTranscript) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;  // "@" stands for the root folder
    std::vector<std::pair<std::string, std::string>> environment;
    int status;
    std::string message;
    bool in_transcript;  // false: the transcript's folder is missing too
  };
  const std::vector<Case> cases = {
      {"no drop file", {"@/bbs/node9/DOOR.SYS"}, {}, 1,
       "the drop file @/bbs/node9/DOOR.SYS does not exist: No such file or directory (check where the host "
       "writes DOOR.SYS and what it puts on the command line)",
       true},
      {"no DOOR.SYS in a directory", {"@/bbs"}, {}, 1,
       "no DOOR.SYS in the directory @/bbs: the host has not written the caller's drop file there", true},
      {"no gallery", {"@/bbs/node1/DOOR.SYS"}, {{"TAVOLEN_HOME", "@/srv/tavolen"}}, 1,
       "the gallery directory @/srv/tavolen does not exist: No such file or directory (set TAVOLEN_HOME to "
       "the directory with FILELIST.DAT, the screens and the logs)",
       true},
      {"no gallery, default transcript", {"@/bbs/node1/DOOR.SYS"},
       {{"TAVOLEN_HOME", "@/srv/tavolen"}, {"TAVOLEN_CONSOLE", ""}}, 1,
       "the gallery directory @/srv/tavolen does not exist: No such file or directory (set TAVOLEN_HOME to "
       "the directory with FILELIST.DAT, the screens and the logs)",
       false},
      {"no door", {"@/bbs/node1/DOOR.SYS"}, {{"TAVOLEN_DOOR", "@/bin/tavolen"}}, 1,
       "the door @/bin/tavolen is missing or cannot be run (install tavolen beside tavolen-node, or set "
       "TAVOLEN_DOOR)",
       true},
      {"descriptor not open", {"--fd", "7", "@/bbs/node1/DOOR.SYS"}, {}, 1,
       "the caller's descriptor 7 (--fd) is not open: the host passed no line there", true},
      {"no argument", {}, {}, 2,
       "no drop file given: name the DOOR.SYS that the host writes for the caller (see tavolen-node --help)",
       true},
      {"two arguments", {"a", "b"}, {}, 2, "one drop file only, not a b (see tavolen-node --help)", true},
      {"unknown option", {"--fb", "7", "@/bbs/node1/DOOR.SYS"}, {}, 2,
       "unknown option --fb (see tavolen-node --help)", true},
      {"descriptor not a number", {"--fd", "%H", "@/bbs/node1/DOOR.SYS"}, {}, 2,
       "--fd must be a descriptor number, not '%H' (see tavolen-node --help)", true},
      {"DOOR_SOCKET_FD not a number", {"@/bbs/node1/DOOR.SYS"}, {{"DOOR_SOCKET_FD", "socket"}}, 2,
       "DOOR_SOCKET_FD must be a descriptor number, not 'socket' (see tavolen-node --help)", true},
      {"--fd without a number", {"--fd"}, {}, 2, "--fd needs a descriptor number (see tavolen-node --help)",
       true},
      {"telnet without a descriptor", {"--telnet", "@/bbs/node1/DOOR.SYS"}, {}, 2,
       "--telnet needs the caller's descriptor: --fd N or DOOR_SOCKET_FD (see tavolen-node --help)", true},
  };
  for (const char* shell : {"/bin/sh", "/bin/bash"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(shell) + ": " + c.what);
      HostMachine host;
      host.drop_file(door_sys({}));
      auto at_root = [&](std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, host.root.string());
        return text;
      };
      std::vector<std::string> arguments;
      for (const std::string& argument : c.arguments) arguments.push_back(at_root(argument));
      std::vector<std::pair<std::string, std::string>> environment;
      for (const auto& [name, value] : c.environment) environment.emplace_back(name, at_root(value));
      DoorLaunch launch = host.launch(arguments, environment);
      launch.argv.insert(launch.argv.begin(), shell);
      CallerSession session;
      session.start(launch);
      std::optional<caller::ExitStatus> status = session.wait_exit(limit);
      ASSERT_TRUE(status);
      EXPECT_TRUE(status->is(c.status)) << status->text();
      std::string message = at_root(c.message);
      EXPECT_EQ(session.console_output(), "tavolen-node: " + message + "\n");
      std::string transcript = read_file(host.transcript());
      if (c.in_transcript) {
        EXPECT_TRUE(stamped(transcript)) << transcript;
        EXPECT_EQ(transcript.substr(std::min<std::size_t>(20, transcript.size())), "tavolen-node: " + message + "\n");
      } else {
        EXPECT_EQ(transcript, "");
      }
      EXPECT_EQ(session.received(), "");
      EXPECT_FALSE(fs::exists(host.copies()) && !fs::is_empty(host.copies()));
    }
  }
}

TEST(NodeWrapper, WritesTheTranscriptInTheGalleryWhenNoConsoleIsNamed) {
  HostMachine host;
  DoorLaunch launch = host.launch({"missing/DOOR.SYS"}, {{"TAVOLEN_CONSOLE", ""}});
  CallerSession session;
  session.start(launch);
  ASSERT_TRUE(session.wait_exit(limit));
  std::string transcript = read_file(host.gallery() / "console.log");
  EXPECT_NE(transcript.find("tavolen-node: the drop file missing/DOOR.SYS does not exist"), std::string::npos) << transcript;
}

TEST(NodeWrapper, HelpTellsTheOptionsTheSettingsAndTheLineRules) {
  HostMachine host;
  CallerSession session;
  session.start(host.launch({"--help"}));
  std::optional<caller::ExitStatus> status = session.wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->is(0));
  const std::string& help = session.received();  // on standard output: the line
  for (const char* part : {"Usage: tavolen-node [--fd N] [--telnet] [--host-adds-cr] DROPFILE", "DOOR_SOCKET_FD",
                           "TAVOLEN_HOME", "/srv/tavolen", "TAVOLEN_CONSOLE", "TAVOLEN_DOOR", "line 1 ",
                           "COM1:", "line 2 ", "38400", "line 19", "line 18", "divided by 60, rounded down",
                           "Exit status"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  EXPECT_FALSE(fs::exists(host.copies()));
}

}  // namespace
}  // namespace tavolen::e2e
