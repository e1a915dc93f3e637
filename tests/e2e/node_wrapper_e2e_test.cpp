// The host wrapper tavolen-node as BBS hosts run it: the caller on a cooked pseudo-terminal as standard
// input and output (or on a descriptor), a DOOR.SYS as each host writes it, the gallery in TAVOLEN_HOME.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "caller_session.h"
#include "door_node.h"
#include "line_host.h"
#include "node_dir.h"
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

// The lines of a drop file, 1 to N (index 0 unused), by the door's rule: the first line end decides.
// A file whose first line ends in CR ends its lines at CR (an LF right after it belongs to the end,
// any other LF is text); one whose first line ends in LF ends them at LF (a CR right before it
// belongs to the end, any other CR is text).
std::vector<std::string> lines_of(const std::string& text) {
  std::size_t first = text.find_first_of("\r\n");
  bool cr_ends = first != std::string::npos && text[first] == '\r';
  std::vector<std::string> lines{""};
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char byte = text[i];
    if (cr_ends ? byte == '\r' : byte == '\n') {
      if (!cr_ends && !line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
      if (cr_ends && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += byte;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// `text` with every CR LF turned into LF.
std::string lf_only(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// The length of the stamp that begins a wrapper's transcript line, the process's mark and the date and
// time, as "[pid 4242] 2026-12-23 22:40:01 "; 0 when `line` begins with none.
std::size_t stamp_length(const std::string& line) {
  if (!line.starts_with("[pid ")) return 0;
  std::size_t at = 5;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  if (at == 5 || line.compare(at, 2, "] ") != 0) return 0;
  at += 2;
  const std::string form = "0000-00-00 00:00:00 ";
  if (line.size() < at + form.size()) return 0;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = line[at + i];
    if (form[i] == '0' ? !std::isdigit(static_cast<unsigned char>(c)) : c != form[i]) return 0;
  }
  return at + form.size();
}

// True when `line` begins with the wrapper's stamp.
bool stamped(const std::string& line) { return stamp_length(line) != 0; }

// `line` without its stamp.
std::string unstamped(const std::string& line) { return line.substr(stamp_length(line)); }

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
  // The private folder of the sessions' copies (TAVOLEN_RUNTIME_DIR), outside the gallery.
  fs::path copies() const { return root / "run"; }
  // A system settings file that is not there unless a test writes it (TAVOLEN_SYSTEM_SETTINGS).
  fs::path system_settings() const { return root / "etc" / "tavolen.conf"; }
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
                        {"TAVOLEN_DOOR", ""},
                        {"TAVOLEN_RUNTIME_DIR", copies().string()},
                        {"TAVOLEN_SYSTEM_SETTINGS", system_settings().string()}};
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

  // True once no copy is left in the private folder (they go a moment after the door ends).
  bool copies_gone() const {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);;) {
      if (!fs::exists(copies()) || fs::is_empty(copies())) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Puts the examples' screen list and screens into the gallery: a gallery with nothing to mend.
  void offer_examples() const {
    for (const auto& entry : fs::directory_iterator(fs::path(TAVOLEN_SOURCE_DIR) / "examples"))
      if (entry.is_regular_file())
        fs::copy_file(entry.path(), gallery() / entry.path().filename(), fs::copy_options::overwrite_existing);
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
    // The copy keeps the host's line ends, so that the door reads its lines where the wrapper did.
    EXPECT_EQ(host.copy_of(session.pid()), door_sys({{1, "COM1:"}, {2, c.speed_given}}, c.line_end));
    EXPECT_EQ(quit_from_menu(session), 0);
    EXPECT_EQ(session.received(), menu_session());
    EXPECT_EQ(read_file(drop), hosts_file);
    EXPECT_TRUE(host.copies_gone());
    EXPECT_EQ(host.gallery_names(), (std::vector<std::string>{"FILELIST.DAT", "HARBOUR.RIP"}));
    EXPECT_EQ(session.console_output(), "");
  }
}

TEST(NodeWrapper, LineNineteenIsCutToTheSecondsOfLineEighteenAndToTheMostTheDoorCounts) {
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
      // More than the door can count (it would end the session with a failure at once).
      {"0", "40000", "32767"},   {"", "32768", "32767"}, {"0", "32767", "32767"},
      {"0", "40000.4", "32767"}, {"3000000", "40000", "32767"}, {"0", "32767.4", "32767.4"},
      {"0", "-40000", "-32768"}, {"0", "-32768.4", "-32768.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line 18 '") + c.seconds + "', line 19 '" + c.minutes + "'");
    HostMachine host;
    fs::path drop = host.drop_file(door_sys({{18, c.seconds}, {19, c.minutes}}, "\n"));
    CallerSession session;
    session.start(host.launch({drop.string()}));
    ASSERT_TRUE(session.wait_for(query, limit));
    EXPECT_EQ(host.copy_of(session.pid()), door_sys({{18, c.seconds}, {19, c.given}}, "\n"));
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
  EXPECT_EQ(lines_of(host.copy_of(one.pid())).at(10), "Ada Quill");
  EXPECT_EQ(lines_of(host.copy_of(two.pid())).at(10), "Bo Reed");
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

// A lock held on a folder of copies, as a running door holds its own.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A copy's folder is stale only when no door holds it: its number says nothing, since a door in
// another process namespace has numbers of its own and a dead door's number may be given again.
TEST(NodeWrapper, RemovesTheCopiesThatNoDoorHoldsAndKeepsTheOthers) {
  struct Case {
    std::string name;
    bool locked;  // held by a door
    bool kept;
  };
  const std::string alive = std::to_string(::getpid());  // a process that is no door
  const Case cases[] = {
      {"999999999", true, true},    // a door of another namespace, whose number is unknown here
      {alive, false, false},        // a dead door's number, given again to another process
      {"999999998", false, false},  // a dead door's
      {alive + "-1", false, false}, // the second copy of a number, dead
      {"999999997-2", true, true},
      {"notes", false, true},       // not a copy's folder
  };
  HostMachine host;
  fs::path drop = host.drop_file(door_sys({}));
  std::vector<std::unique_ptr<HeldLock>> locks;
  fs::create_directory(host.copies());
  fs::permissions(host.copies(), fs::perms::owner_all);
  for (const Case& c : cases) {
    fs::create_directories(host.copies() / c.name);
    write_file(host.copies() / c.name / "DOOR.SYS", door_sys({}));
    if (c.locked) {
      locks.push_back(std::make_unique<HeldLock>(host.copies() / c.name));
      ASSERT_TRUE(locks.back()->held()) << c.name;
    }
  }
  CallerSession session;
  session.start(host.launch({drop.string()}));
  answer_and_reach_menu(session);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(host.copies() / c.name), c.kept) << c.name;
  EXPECT_EQ(quit_from_menu(session), 0);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(host.copies() / c.name), c.kept) << c.name;
}

TEST(NodeWrapper, TheDoorHoldsItsCopyLockedForTheWholeSession) {
  HostMachine host;
  CallerSession session;
  session.start(host.launch({host.drop_file(door_sys({})).string()}));
  answer_and_reach_menu(session);
  fs::path copy = host.copies() / std::to_string(session.pid());
  EXPECT_FALSE(HeldLock(copy).held()) << "the door holds no lock on its copy";
  // The lock is the door's own descriptor, not some helper's: it goes when the door goes.
  bool door_has_it = false;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(session.pid()) + "/fd")) {
    std::error_code ignored;
    door_has_it = door_has_it || fs::read_symlink(entry.path(), ignored) == copy;
  }
  EXPECT_TRUE(door_has_it);
  EXPECT_EQ(quit_from_menu(session), 0);
  EXPECT_TRUE(host.copies_gone());
}

// A door of another process namespace may hold the folder named after this door's number.
TEST(NodeWrapper, ACopyFolderHeldUnderTheSameNumberGetsASecondName) {
  HostMachine host;
  fs::path drop = host.drop_file(door_sys({{10, "Bo Reed"}}));
  // The shell's number is the wrapper's and the door's (each replaces the one before); it takes the
  // lock on a descriptor that the door then keeps, which no prune can take either.
  std::string script = "mkdir -m 700 \"$0\" && mkdir \"$0/$$\" && exec 7<\"$0/$$\" && flock -n 7 && exec \"$1\" \"$2\"";
  DoorLaunch launch = host.launch({});
  launch.argv = {"/bin/sh", "-c", script, host.copies().string(), TAVOLEN_NODE_BINARY, drop.string()};
  CallerSession session;
  session.start(launch);
  answer_and_reach_menu(session);
  std::string number = std::to_string(session.pid());
  EXPECT_TRUE(fs::is_empty(host.copies() / number));
  EXPECT_EQ(lines_of(read_file(host.copies() / (number + "-1") / "DOOR.SYS")).at(10), "Bo Reed");
  EXPECT_EQ(quit_from_menu(session), 0);
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
       fs::exists(host.copies() / (number + "-1")) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(fs::exists(host.copies() / (number + "-1")));
  EXPECT_TRUE(fs::exists(host.copies() / number)) << "another door's folder was taken";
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

// A DOOR32.SYS of `name`, 11 lines ended by `line_end`.
std::string door32_sys(const std::string& name, const std::string& line_end = "\r\n") {
  std::string text;
  for (const char* line : {"2", "-1", "38400", "Host 1.0", "7"}) text += std::string(line) + line_end;
  text += name + line_end;
  for (const char* line : {"", "30", "60", "1", "1"}) text += std::string(line) + line_end;
  return text;
}

TEST(NodeWrapper, FindsTheDropFileInTheDirectoryNamedDoorSysFirstAndUpperCaseFirst) {
  HostMachine host;
  host.drop_file(door_sys({{10, "Bo Reed"}}), "node2", "door.sys");
  host.drop_file(door_sys({{10, "Ada Quill"}}), "node3", "DOOR.SYS");
  host.drop_file(door_sys({{10, "Bo Reed"}}), "node3", "door.sys");
  host.drop_file(door32_sys("Cy Moss", "\n"), "node4", "door32.sys");
  host.drop_file(door32_sys("Dee Lark"), "node5", "DOOR32.SYS");
  host.drop_file(door_sys({{10, "Eve Stone"}}), "node5", "door.sys");
  const std::pair<const char*, const char*> cases[] = {
      {"node2", "Bo Reed"}, {"node3", "Ada Quill"}, {"node4", "Cy Moss"}, {"node5", "Eve Stone"}};
  for (auto [node, name] : cases) {
    SCOPED_TRACE(node);
    CallerSession session;
    session.start(host.launch({(host.root / "bbs" / node).string()}));
    ASSERT_TRUE(session.wait_for(query, limit));
    EXPECT_EQ(lines_of(host.copy_of(session.pid())).at(10), name);
    session.hang_up();
    EXPECT_TRUE(session.wait_exit(limit));
  }
}

// All that the caller gets when the door cannot be started, whole: nothing of the machine.
const std::string closed_line = "The gallery is closed just now; please try again later.\r\n";

TEST(NodeWrapper, SaysWhyTheDoorDidNotStartOnStandardErrorAndInTheTranscript) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;  // "@" stands for the root folder
    std::vector<std::pair<std::string, std::string>> environment;
    int status;
    std::string message;
    bool in_transcript;  // false: the transcript's folder is missing too
    bool caller_told = true;  // false: the caller's line is a descriptor that is not open
  };
  const std::vector<Case> cases = {
      {"no drop file", {"@/bbs/node9/DOOR.SYS"}, {}, 1,
       "the drop file @/bbs/node9/DOOR.SYS does not exist: No such file or directory (check where the host "
       "writes its drop file and what it puts on the command line)",
       true},
      {"no DOOR.SYS in a directory", {"@/bbs"}, {}, 1,
       "no DOOR.SYS or DOOR32.SYS in the directory @/bbs: the host has not written the caller's drop file "
       "there",
       true},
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
       "the door @/bin/tavolen is missing or cannot be run: No such file or directory (install tavolen beside "
       "tavolen-node, or set TAVOLEN_DOOR)",
       true},
      {"a door that is no program", {"@/bbs/node1/DOOR.SYS"}, {{"TAVOLEN_DOOR", "@/bbs/node1/DOOR.SYS"}}, 1,
       "the door @/bbs/node1/DOOR.SYS is missing or cannot be run: Permission denied (install tavolen beside "
       "tavolen-node, or set TAVOLEN_DOOR)",
       true},
      {"a door that is a directory", {"@/bbs/node1/DOOR.SYS"}, {{"TAVOLEN_DOOR", "@/bbs"}}, 1,
       "the door @/bbs is missing or cannot be run: it is a directory, not a program (install tavolen beside "
       "tavolen-node, or set TAVOLEN_DOOR)",
       true},
      {"descriptor not open", {"--fd", "7", "@/bbs/node1/DOOR.SYS"}, {}, 1,
       "the caller's descriptor 7 (--fd) is not open: the host passed no line there", true, false},
      {"a DOOR32.SYS cut short", {"@/bbs/node1/DOOR32.SYS"}, {}, 1,
       "the drop file @/bbs/node1/DOOR32.SYS is a DOOR32.SYS (a line type in line 1, a handle in line 2) of "
       "only 4 lines: the host must write its 11",
       true},
      {"no argument", {}, {}, 2,
       "no drop file given: name the DOOR.SYS or DOOR32.SYS that the host writes for the caller (see "
       "tavolen-node --help)",
       true},
      {"two arguments", {"a", "b"}, {}, 2, "one drop file only, not a b (see tavolen-node --help)", true},
      {"unknown option", {"--fb", "7", "@/bbs/node1/DOOR.SYS"}, {}, 2,
       "unknown option --fb (see tavolen-node --help)", true},
      {"descriptor not a number", {"--fd", "%H", "@/bbs/node1/DOOR.SYS"}, {}, 2,
       "--fd must be a descriptor number, not '%H' (see tavolen-node --help)", true},
      {"an empty descriptor", {"--fd", "", "@/bbs/node1/DOOR.SYS"}, {}, 2,
       "--fd was given an empty descriptor: the host's placeholder for the caller's socket is empty (leave "
       "--fd out on a route where the host passes none) (see tavolen-node --help)",
       true},
      {"an empty descriptor after =", {"--fd=", "@/bbs/node1/DOOR.SYS"}, {}, 2,
       "--fd was given an empty descriptor: the host's placeholder for the caller's socket is empty (leave "
       "--fd out on a route where the host passes none) (see tavolen-node --help)",
       true},
      {"the drop file after --fd", {"--fd", "@/bbs/node1/DOOR.SYS"}, {}, 2,
       "--fd must be a descriptor number, not the drop file '@/bbs/node1/DOOR.SYS': the number is missing "
       "before it (see tavolen-node --help)",
       true},
      {"DOOR_SOCKET_FD not a number", {"@/bbs/node1/DOOR.SYS"}, {{"DOOR_SOCKET_FD", "socket"}}, 2,
       "DOOR_SOCKET_FD must be a descriptor number, not 'socket' (see tavolen-node --help)", true},
      {"--fd without a number", {"--fd"}, {}, 2, "--fd needs a descriptor number (see tavolen-node --help)",
       true},
  };
  {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      HostMachine host;
      host.drop_file(door_sys({}));
      host.drop_file("2\r\n5\r\n38400\r\nHost 1.0\r\n", "node1", "DOOR32.SYS");
      auto at_root = [&](std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, host.root.string());
        return text;
      };
      std::vector<std::string> arguments;
      for (const std::string& argument : c.arguments) arguments.push_back(at_root(argument));
      std::vector<std::pair<std::string, std::string>> environment;
      for (const auto& [name, value] : c.environment) environment.emplace_back(name, at_root(value));
      DoorLaunch launch = host.launch(arguments, environment);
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
        EXPECT_EQ(unstamped(transcript), "tavolen-node: " + message + "\n");
      } else {
        EXPECT_EQ(transcript, "");
      }
      // The caller's terminal turns the wrapper's LF into CR LF, as a cooked terminal does.
      EXPECT_EQ(session.received(), c.caller_told ? closed_line : "");
      EXPECT_FALSE(fs::exists(host.copies()) && !fs::is_empty(host.copies()));
      EXPECT_FALSE(fs::exists(host.gallery() / "nodes"));
    }
  }
}

// A host that stops reading the moment the door's process has gone: the caller's one line must have
// been taken by then. The reason never reaches the caller's line, whatever shares it.
TEST(NodeWrapper, TheCallerGetsOneNeutralLineWholeWhenTheDoorCannotStart) {
  struct Case {
    const char* what;
    Route route;
    Errors errors;
    std::vector<std::string> options;
    std::string line;  // what the caller gets
  };
  const Case cases[] = {
      {"pipes, errors apart", Route::stdio, Errors::file, {}, closed_line},
      {"pipes, errors on the line", Route::stdio, Errors::line, {}, closed_line},
      {"a host that adds CR", Route::stdio, Errors::line, {"--host-adds-cr"}, lf_only(closed_line)},
      {"telnet on the pipes", Route::stdio, Errors::file, {"--telnet"}, closed_line},
      {"a socket", Route::socket, Errors::file, {"--fd", "3"}, closed_line},
      {"a socket, errors on it", Route::socket, Errors::line, {"--fd", "3"}, closed_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDir node;
    fs::path missing = node.root / "no-gallery";
    LineHost host(c.route);
    host.command = {TAVOLEN_NODE_BINARY};
    host.command.insert(host.command.end(), c.options.begin(), c.options.end());
    host.command.push_back((node.root / "drop" / "door.sys").string());
    host.errors = c.errors;
    host.errors_file = (node.root / "errors.txt").string();
    host.start(node, {{"TAVOLEN_HOME", missing.string()}, {"TAVOLEN_RUNTIME_DIR", (node.root / "run").string()}});
    EXPECT_EQ(host.read_bytewise_until_exit(), 1);
    EXPECT_EQ(host.received, c.line);
    std::string reason = "tavolen-node: the gallery directory " + missing.string() +
                         " does not exist: No such file or directory (set TAVOLEN_HOME to the directory "
                         "with FILELIST.DAT, the screens and the logs)\n";
    EXPECT_EQ(node.read("errors.txt"), c.errors == Errors::file ? reason : "");
    std::string transcript = node.read("CONSOLE.TXT");
    EXPECT_TRUE(stamped(transcript));
    EXPECT_EQ(unstamped(transcript), reason);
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
  for (const char* part :
       {"Usage: tavolen-node [--fd N] [--telnet] [--host-adds-cr] [--alias] [--pictures] DROPFILE",
        "tavolen-node --check [options] DROPFILE", "DOOR32.SYS", "DOOR_SOCKET_FD", "TAVOLEN_HOME", "/srv/tavolen",
        "TAVOLEN_CONSOLE", "TAVOLEN_DOOR", "line 1 ", "COM1:", "line 2 ", "38400", "line 19", "line 18",
        "divided by 60, rounded down", "32767", "TAVOLEN_WITHOUT_RIP=pictures", "flock",
        "The gallery is closed just now; please try again later.", "Exit status"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  EXPECT_TRUE(host.copies_gone());
}

// The environment of a running process.
std::map<std::string, std::string> environment_of(pid_t pid) {
  std::map<std::string, std::string> variables;
  std::string all = read_file("/proc/" + std::to_string(pid) + "/environ");
  for (std::size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    std::string entry = all.substr(start, end - start);
    std::size_t equals = entry.find('=');
    if (equals != std::string::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  return variables;
}

// The door's DOOR.SYS made from a DOOR32.SYS, 1 to 52 (index 0 unused): what every copy holds, with
// `changed` lines. "<date>" stands for a date as MM/DD/YY and "<time>" for a time as HH:MM.
std::vector<std::string> door32_copy(const std::map<int, std::string>& changed) {
  std::vector<std::string> lines = {"",  // lines 1 to 10, 11 to 20, ...
      "COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "",
      "", "", "", "", "30", "0", "<date>", "3600", "60", "GR",
      "24", "N", "", "0", "<date>", "7", "Z", "0", "0", "0",
      "0", "<date>", "", "", "Sysop", "", "00:00", "Y", "N", "N",
      "7", "0", "<date>", "<time>", "<time>", "0", "0", "0", "0", "",
      "0", "0"};
  for (const auto& [number, text] : changed) lines.at(static_cast<std::size_t>(number)) = text;
  return lines;
}

// `lines` with each date and time that stands where `expected` has "<date>" or "<time>" replaced by
// that mark, so that a whole copy compares with its expectation.
std::vector<std::string> dates_marked(std::vector<std::string> lines, const std::vector<std::string>& expected) {
  auto fits = [](const std::string& text, const std::string& form) {
    if (text.size() != form.size()) return false;
    for (std::size_t i = 0; i < form.size(); ++i)
      if (form[i] == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) return false;
    return true;
  };
  for (std::size_t i = 0; i < lines.size() && i < expected.size(); ++i) {
    if (expected[i] == "<date>" && fits(lines[i], "00/00/00")) lines[i] = "<date>";
    if (expected[i] == "<time>" && fits(lines[i], "00:00")) lines[i] = "<time>";
  }
  return lines;
}

// `text` with every "@" replaced by `number`.
std::string with_number(std::string text, int number) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, std::to_string(number));
  return text;
}

// One end of a socket pair on a descriptor that a started wrapper inherits (the other end stays here),
// as a host passes the caller's socket.
class PassedSocket {
 public:
  PassedSocket() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    ours = pair[0];
    // Above the descriptors that the caller's session hands the wrapper, and without FD_CLOEXEC: the
    // wrapper and the door get it.
    number = ::fcntl(pair[1], F_DUPFD, 40);
    ::close(pair[1]);
  }
  ~PassedSocket() {
    if (number >= 0) ::close(number);
    if (ours >= 0) ::close(ours);
  }
  PassedSocket(const PassedSocket&) = delete;
  PassedSocket& operator=(const PassedSocket&) = delete;
  // Reads on this end until `pattern` has come; false after five seconds.
  bool read_until(const std::string& pattern) {
    std::string got;
    char buffer[4096];
    pollfd watch{ours, POLLIN, 0};
    while (got.find(pattern) == std::string::npos && ::poll(&watch, 1, 5000) > 0) {
      ssize_t n = ::read(ours, buffer, sizeof buffer);
      if (n <= 0) return false;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got.find(pattern) != std::string::npos;
  }
  int ours = -1;
  int number = -1;  // the wrapper's descriptor of the other end
};

// Hosts of today write DOOR32.SYS, each in its own way; the door gets a DOOR.SYS made from it, and
// the caller's line where the host put it.
TEST(NodeWrapper, TakesADoor32SysAsTheHostsWriteIt) {
  struct Case {
    const char* what;
    std::string file;  // as the host writes it; "@" stands for the passed socket's number
    const char* name;
    std::vector<std::string> options;
    std::string route;  // TAVOLEN_COM1 of the door; "@" as above
    std::map<int, std::string> copy;  // the copy's lines that differ from the usual ones
    const char* copy_line_end;
  };
  const std::string dee = "2\r\n@\r\n115200\r\nSynchronet 3.20\r\n12\r\nDee Lark\r\nDee\r\n90\r\n30\r\n1\r\n3\r\n";
  const std::map<int, std::string> dee_copy = {{2, "115200"}, {4, "3"},    {5, "115200"}, {10, "Dee Lark"},
                                               {15, "90"},    {18, "1800"}, {19, "30"},    {26, "12"}, {36, "Dee"}};
  const std::string bo = "2\n-1\n38400\nENiGMA 0.0.14-beta\n5\nBo Reed\nbo\n20\n546\n1\n2\n";
  const std::map<int, std::string> bo_copy = {{4, "2"},     {10, "Bo Reed"}, {15, "20"}, {18, "32760"},
                                              {19, "546"}, {26, "5"},       {36, "bo"}};
  auto with = [](std::map<int, std::string> lines, const std::map<int, std::string>& changed) {
    for (const auto& [number, text] : changed) lines[number] = text;
    return lines;
  };
  const std::vector<Case> cases = {
      {"ViSiON/3: type 0 and handle 0 for every caller",
       "0\r\n0\r\n38400\r\nViSiON/3 0.6.1\r\n3\r\nAda Quill\r\nAda\r\n30\r\n45\r\n1\r\n1\r\n", "DOOR32.SYS", {},
       "stdio", {{10, "Ada Quill"}, {18, "2700"}, {19, "45"}, {26, "3"}, {36, "Ada"}}, "\r\n"},
      {"ENiGMA: type 2, handle -1, LF, a fixed 546 minutes", bo, "door32.sys", {}, "stdio", bo_copy, "\n"},
      {"a serial line and a RIPscrip terminal: no query",
       "1\r\n0\r\n0\r\nHost\r\n9\r\nCy Moss\r\n\r\n50\r\n60\r\n3\r\n1\r\n", "Door32.Sys", {}, "stdio",
       {{10, "Cy Moss"}, {15, "50"}, {20, "RIP"}, {26, "9"}}, "\r\n"},
      {"an ASCII terminal", "2\n-1\n38400\nHost\n7\nAda Quill\n\n30\n60\n0\n1\n", "DOOR32.SYS", {}, "stdio",
       {{10, "Ada Quill"}, {20, "NG"}}, "\n"},
      {"an open socket as the handle", dee, "DOOR32.SYS", {}, "fd:@", dee_copy, "\r\n"},
      {"an open socket as the handle, raw telnet", dee, "DOOR32.SYS", {"--telnet"}, "telnet:@", dee_copy, "\r\n"},
      {"--fd wins over the handle", dee, "DOOR32.SYS", {"--fd", "0"}, "fd:0", dee_copy, "\r\n"},
      {"telnet on standard input and output", bo, "DOOR32.SYS", {"--telnet"}, "telnet:stdio", bo_copy, "\n"},
      {"the alias", bo, "DOOR32.SYS", {"--alias"}, "stdio", with(bo_copy, {{10, "bo"}}), "\n"},
      {"a blank alias leaves the name", "2\n-1\n38400\nHost\n7\nAda Quill\n  \n30\n60\n1\n1\n", "DOOR32.SYS",
       {"--alias"}, "stdio", {{10, "Ada Quill"}, {36, "  "}}, "\n"},
      {"more minutes than the door counts", "2\r\n-1\r\n38400\r\nHost\r\n7\r\nAda Quill\r\n\r\n30\r\n40000\r\n1\r\n1\r\n",
       "DOOR32.SYS", {}, "stdio", {{10, "Ada Quill"}, {18, "1966020"}, {19, "32767"}}, "\r\n"},
      {"a CR inside the name of an LF file", "2\n-1\n38400\nHost\n7\nAda\rQuill\n|x|\n30\n60\n1\n1\n", "DOOR32.SYS",
       {}, "stdio", {{10, "Ada\rQuill"}, {36, "|x|"}}, "\n"},
      {"WWIV: line 1 as 0 and line 9 in seconds",
       "0\r\n0\r\n38400\r\nWWIV 5.7\r\n1\r\nAda Quill\r\nADA\r\n30\r\n7080\r\n1\r\n1\r\n", "door32.sys", {},
       "stdio", {{10, "Ada Quill"}, {18, "7080"}, {19, "118"}, {26, "1"}, {36, "ADA"}}, "\r\n"},
      {"WWIV with more seconds than the door counts in minutes",
       "0\n0\n38400\nwwiv 5.8\n1\nAda Quill\n\n30\n2000000000\n1\n1\n", "DOOR32.SYS", {}, "stdio",
       {{10, "Ada Quill"}, {18, "1966020"}, {19, "32767"}, {26, "1"}}, "\n"},
      {"not WWIV: a name that only begins so", "2\n-1\n38400\nWWIVnet bridge\n7\nAda Quill\n\n30\n60\n1\n1\n",
       "DOOR32.SYS", {}, "stdio", {{10, "Ada Quill"}}, "\n"},
      {"an LF inside the name of a CR LF file",
       "2\r\n-1\r\n38400\r\nHost\r\n7\r\nAda\nQuill\r\n\r\n30\r\n60\r\n1\r\n1\r\n", "DOOR32.SYS", {}, "stdio",
       {{10, "Ada\nQuill"}}, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostMachine host;
    PassedSocket socket;
    ASSERT_GE(socket.number, 0);
    std::vector<std::string> arguments = c.options;
    arguments.push_back(host.drop_file(with_number(c.file, socket.number), "node1", c.name).string());
    CallerSession session;
    session.start(host.launch(arguments));
    std::string route = with_number(c.route, socket.number);
    bool on_socket = c.route.find('@') != std::string::npos;
    bool rip = c.copy.count(20) && c.copy.at(20) == "RIP";
    if (on_socket) {
      ASSERT_TRUE(socket.read_until(query)) << "the door is not on the socket";
    } else if (rip) {
      ASSERT_TRUE(session.wait_for(menu_end, limit));
    } else {
      answer_and_reach_menu(session);
    }
    EXPECT_EQ(environment_of(session.pid())["TAVOLEN_COM1"], route);
    std::string copy = host.copy_of(session.pid());
    std::vector<std::string> expected = door32_copy(c.copy);
    EXPECT_EQ(dates_marked(lines_of(copy), expected), expected);
    EXPECT_EQ(copy.substr(0, 5 + std::strlen(c.copy_line_end)), std::string("COM1:") + c.copy_line_end);
    if (on_socket) {
      ::close(socket.ours);
      socket.ours = -1;
      EXPECT_TRUE(session.wait_exit(limit));
    } else {
      EXPECT_EQ(quit_from_menu(session), 0);
      EXPECT_EQ(session.received(), rip ? menu_session().substr(query.size()) : menu_session());
    }
    EXPECT_TRUE(host.copies_gone());
  }
}

// A host that passes the caller's socket as the DOOR32.SYS handle: the session is byte for byte the
// door's own on that socket, 0xFF in a screen included.
TEST(NodeWrapper, ADoor32SysSocketHandleCarriesTheWholeSession) {
  const std::string screen = "!|c0F|L\xFF" "0001010|#\r\n\xFF\xFF\r\nlast line \xFF\r\n";
  const std::vector<std::string> keys = {"RIPSCRIP015400", "S", "A", "\r", "X", "R", "\r", "Q"};
  std::vector<std::string> sessions;
  for (bool wrapped : {false, true}) {
    SCOPED_TRACE(wrapped ? "through the wrapper" : "the door on fd:3");
    NodeDir node;
    node.screen_list_lines[0] = "ff.rip        A screen with 0xFF in it";
    node.write("ff.rip", screen);
    node.write("door32.sys", "2\r\n3\r\n38400\r\nHost 1.0\r\n7\r\nAda Quill\r\nAda\r\n30\r\n60\r\n1\r\n1\r\n");
    LineHost host(Route::socket);
    if (wrapped) host.command = {TAVOLEN_NODE_BINARY, (node.root / "door32.sys").string()};
    host.start(node, {{"TAVOLEN_HOME", node.root.string()}, {"TAVOLEN_RUNTIME_DIR", (node.root / "run").string()}});
    EXPECT_TRUE(tour(host, keys));
    sessions.push_back(host.received);
    EXPECT_FALSE(node.exists("KORVENDA.ERR"));
  }
  EXPECT_NE(sessions[0].find(screen), std::string::npos);
  EXPECT_EQ(sessions[1], sessions[0]);
}

// Lines end where the file's first line ends, for the wrapper as for the door: a line end of the
// other kind inside a caller's name is text and moves no later line.
TEST(NodeWrapper, ALineEndOfTheOtherKindInsideALineMovesNoOtherLine) {
  struct Case {
    const char* what;
    const char* line_end;       // of the host's file
    const char* name;           // line 10
    const char* copy_line_end;  // of the door's copy
  };
  const Case cases[] = {
      {"an LF inside line 10 of a CR LF file", "\r\n", "Ada\nQuill", "\r\n"},
      {"a CR inside line 10 of an LF file", "\n", "Ada\rQuill", "\n"},
      {"an LF inside line 10 of a CR file", "\r", "Ada\nQuill", "\r\n"},
      {"two LFs inside line 10 of a CR LF file", "\r\n", "\n32000\n", "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostMachine host;
    // The cut of line 19 to line 18 shows where the wrapper took each line to be.
    fs::path drop = host.drop_file(door_sys({{1, "COM1"}, {10, c.name}, {18, "600"}, {19, "255"}}, c.line_end));
    CallerSession session;
    session.start(host.launch({drop.string()}));
    ASSERT_TRUE(session.wait_for(query, limit));
    EXPECT_EQ(host.copy_of(session.pid()),
              door_sys({{1, "COM1:"}, {10, c.name}, {18, "600"}, {19, "10"}}, c.copy_line_end));
    session.hang_up();
    EXPECT_TRUE(session.wait_exit(limit));
  }
}

TEST(NodeWrapper, AHostThatGrantsMoreMinutesThanTheDoorCountsStillGetsTheSession) {
  for (const char* minutes : {"40000", "99999", "32768"}) {
    SCOPED_TRACE(minutes);
    HostMachine host;
    CallerSession session;
    session.start(host.launch({host.drop_file(door_sys({{19, minutes}})).string()}));
    answer_and_reach_menu(session);
    EXPECT_EQ(quit_from_menu(session), 0);
    EXPECT_EQ(session.received(), menu_session());
    EXPECT_FALSE(fs::exists(host.gallery() / "KORVENDA.ERR"));
  }
}

// The 52-line DOOR.SYS holds the caller's alias in line 36.
TEST(NodeWrapper, AliasPutsTheCallersAliasInTheDoorSysName) {
  struct Case {
    std::vector<std::string> options;
    const char* alias;  // line 36
    const char* name;   // line 10 of the copy
  };
  const Case cases[] = {{{"--alias"}, "Ada", "Ada"},
                        {{"--alias"}, " ", "Ada Quill"},
                        {{}, "Ada", "Ada Quill"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options.empty() ? "without" : "with") + " --alias, line 36 '" + c.alias + "'");
    HostMachine host;
    std::string file = door_sys({}, "\n");
    for (int line = 36; line <= 52; ++line) file += std::string(line == 36 ? c.alias : "0") + "\n";
    std::vector<std::string> arguments = c.options;
    arguments.push_back(host.drop_file(file).string());
    CallerSession session;
    session.start(host.launch(arguments));
    ASSERT_TRUE(session.wait_for(query, limit));
    std::vector<std::string> copy = lines_of(host.copy_of(session.pid()));
    ASSERT_EQ(copy.size(), 53u);
    EXPECT_EQ(copy[10], c.name);
    EXPECT_EQ(copy[36], c.alias);
    session.hang_up();
    EXPECT_TRUE(session.wait_exit(limit));
  }
}

TEST(NodeWrapper, EachFlagGivesTheDoorItsSetting) {
  struct Case {
    std::vector<std::string> options;
    std::map<std::string, std::string> settings;  // "" for a variable that must not be set
  };
  const Case cases[] = {
      {{}, {{"TAVOLEN_COM1", "stdio"}, {"TAVOLEN_WITHOUT_RIP", ""}, {"TAVOLEN_LINE_ENDS", ""}}},
      {{"--telnet"}, {{"TAVOLEN_COM1", "telnet:stdio"}}},
      {{"--pictures"}, {{"TAVOLEN_COM1", "stdio"}, {"TAVOLEN_WITHOUT_RIP", "pictures"}}},
      {{"--host-adds-cr"}, {{"TAVOLEN_LINE_ENDS", "lf"}, {"TAVOLEN_WITHOUT_RIP", ""}}},
      {{"--telnet", "--pictures", "--alias"}, {{"TAVOLEN_COM1", "telnet:stdio"}, {"TAVOLEN_WITHOUT_RIP", "pictures"}}},
  };
  for (const Case& c : cases) {
    std::string options;
    for (const std::string& option : c.options) options += option + " ";
    SCOPED_TRACE(options);
    HostMachine host;
    std::vector<std::string> arguments = c.options;
    arguments.push_back(host.drop_file(door_sys({})).string());
    CallerSession session;
    session.start(host.launch(arguments));
    ASSERT_TRUE(session.wait_for("\033[!", limit));
    std::map<std::string, std::string> environment = environment_of(session.pid());
    for (const auto& [name, value] : c.settings) {
      if (value.empty()) EXPECT_EQ(environment.count(name), 0u) << name;
      else EXPECT_EQ(environment[name], value) << name;
    }
    session.hang_up();
    EXPECT_TRUE(session.wait_exit(limit));
  }
}

// What the sysop's terminal shows of a run of `argv` on the host machine (in the host's own directory,
// or in `dir`): its standard output and error apart.
struct Report {
  int status = -1;
  std::string out, err;
};
Report run_check(const HostMachine& host, std::vector<std::string> argv,
                 std::vector<std::pair<std::string, std::string>> environment = {}, fs::path dir = {}) {
  DoorLaunch launch = host.launch({}, std::move(environment));
  launch.argv = std::move(argv);
  if (!dir.empty()) launch.working_dir = dir;
  CallerSession session;
  session.start(launch);
  std::optional<caller::ExitStatus> status = session.wait_exit(limit);
  Report report;
  report.status = status && status->exited ? status->code : -1;
  report.out = session.received();
  report.err = session.console_output();
  return report;
}

// WWIV writes door.sys in lower case, 52 lines with LF, and COM1 without the colon: the door alone
// would take that for a local log-on, the door that the wrapper starts never sees it.
TEST(NodeWrapper, CheckSeesTheNodeAsTheDoorGetsItFromTheWrapperAndLeavesNothingBehind) {
  HostMachine host;
  std::vector<std::string> example = lines_of(read_file(fs::path(TAVOLEN_SOURCE_DIR) / "examples/node/DOOR.SYS"));
  ASSERT_EQ(example.size(), 53u);
  example[1] = "COM1";
  std::string wwiv;
  for (std::size_t i = 1; i < example.size(); ++i) wwiv += example[i] + "\n";
  fs::path drop = host.drop_file(wwiv, "node1", "door.sys");
  host.offer_examples();
  std::vector<std::string> before = host.gallery_names();

  write_file(host.root / "node.cfg", (host.root / "bbs" / "node1").string() + "\r\nunused\r\n");
  Report direct = run_check(host, {TAVOLEN_BINARY, "--check", (host.root / "node.cfg").string()}, {}, host.gallery());
  EXPECT_EQ(direct.status, 1);
  EXPECT_NE(direct.out.find("local log-on"), std::string::npos) << direct.out;

  Report wrapped = run_check(host, {TAVOLEN_NODE_BINARY, "--check", drop.string()});
  EXPECT_EQ(wrapped.status, 0) << wrapped.out << wrapped.err;
  EXPECT_EQ(wrapped.out.find("DOOR.SYS"), std::string::npos) << wrapped.out;
  EXPECT_EQ(wrapped.out.find("local log-on"), std::string::npos) << wrapped.out;
  EXPECT_EQ(wrapped.err, "");
  EXPECT_EQ(host.gallery_names(), before);
  EXPECT_EQ(read_file(drop), wwiv);
}

// WWIV's DOOR32.SYS holds seconds in line 9: the check says that the wrapper reads them so, and passes.
TEST(NodeWrapper, CheckSaysItReadsWwivsSecondsAsSeconds) {
  HostMachine host;
  host.offer_examples();
  fs::path drop = host.drop_file("0\r\n0\r\n38400\r\nWWIV 5.7\r\n1\r\nAda Quill\r\nADA\r\n30\r\n7080\r\n1\r\n1\r\n",
                                 "node1", "door32.sys");
  Report report = run_check(host, {TAVOLEN_NODE_BINARY, "--check", drop.string()});
  EXPECT_EQ(report.status, 0) << report.out << report.err;
  EXPECT_NE(report.out.find(drop.string() + " is a DOOR32.SYS of WWIV (its line 4 says so): its line 9 is read as the "
                            "seconds left"),
            std::string::npos)
      << report.out;
  Report plain = run_check(host, {TAVOLEN_NODE_BINARY, "--check",
                                  host.drop_file("2\n-1\n38400\nHost\n7\nAda Quill\n\n30\n60\n1\n1\n", "node2", "DOOR32.SYS").string()});
  EXPECT_EQ(plain.out.find("WWIV"), std::string::npos) << plain.out;
}

TEST(NodeWrapper, CheckNamesTheHostsFileInItsFindings) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    std::string finding;  // "@" stands for the host's file
  };
  const Case cases[] = {
      {"a DOOR.SYS", door_sys({{19, "0"}}, "\n"), "door.sys", "the copy of @ line 19: \"0\" minutes left"},
      {"a DOOR32.SYS", "2\n-1\n38400\nHost\n7\nAda Quill\n\n30\n0\n1\n1\n", "DOOR32.SYS",
       "the DOOR.SYS made from @ line 19: \"0\" minutes left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostMachine host;
    fs::path drop = host.drop_file(c.file, "node1", c.name);
    Report report = run_check(host, {TAVOLEN_NODE_BINARY, "--check", drop.string()});
    EXPECT_EQ(report.status, 1);
    std::string finding = c.finding;
    finding.replace(finding.find('@'), 1, drop.string());
    EXPECT_NE(report.out.find(finding), std::string::npos) << report.out;
    EXPECT_EQ(report.out.find(host.copies().string()), std::string::npos) << report.out;
    EXPECT_TRUE(host.copies_gone());
  }
}

// At the sysop's terminal the host's descriptor is not open: that is no fault of the node.
TEST(NodeWrapper, CheckTakesADescriptorThatOnlyTheHostPassesAsOpen) {
  HostMachine host;
  host.offer_examples();
  fs::path drop = host.drop_file(door_sys({}));
  for (const char* option : {"--fd=7", "--telnet"}) {
    SCOPED_TRACE(option);
    Report report = run_check(host, {TAVOLEN_NODE_BINARY, "--check", option, drop.string()},
                              {{"DOOR_SOCKET_FD", "8"}});
    EXPECT_EQ(report.status, 0) << report.out;
    EXPECT_EQ(report.out.find("descriptor"), std::string::npos) << report.out;
    std::string from = option == std::string("--fd=7") ? "7 (--fd)" : "8 (DOOR_SOCKET_FD)";
    EXPECT_EQ(report.err, "tavolen-node: the caller's descriptor " + from +
                              " is not open here, as only the host passes it: the check takes the line as open\n");
  }
}

// No caller is on the line of a check: the reason goes to the sysop's standard error, nothing else.
TEST(NodeWrapper, CheckSaysWhyItCannotCheckOnStandardError) {
  HostMachine host;
  fs::path drop = host.drop_file(door_sys({}));
  fs::path missing = host.root / "none";
  Report report = run_check(host, {TAVOLEN_NODE_BINARY, "--check", drop.string()}, {{"TAVOLEN_HOME", missing.string()}});
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.out, "");
  EXPECT_EQ(report.err, "tavolen-node: the gallery directory " + missing.string() +
                            " does not exist: No such file or directory (set TAVOLEN_HOME to the directory with "
                            "FILELIST.DAT, the screens and the logs)\n");
}

// What a folder holds, each name with what it holds (a file's bytes, a link's target), for
// comparing a folder before and after.
std::map<std::string, std::string> contents_of(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  if (!fs::exists(fs::symlink_status(folder))) return contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) contents[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file()) contents[name] = read_file(entry.path());
    else contents[name] = "<folder>";
  }
  return contents;
}

// A session through the wrapper that answers the query and quits at the menu; its exit status.
int whole_session(const HostMachine& host, const DoorLaunch& launch) {
  CallerSession session;
  session.start(launch);
  if (!session.wait_for(query, limit) || !session.send("RIPSCRIP015400") || !session.wait_for(menu_end, limit))
    return -1;
  int status = quit_from_menu(session);
  return host.copies_gone() ? status : -2;
}

// A screen pack may plant links where copies of the drop file once went (the gallery's nodes/): the
// wrapper removes nothing there and writes nothing through them, since no copy goes into the gallery.
TEST(NodeWrapper, LinksPlantedInTheGalleryWhereCopiesOnceWentAreNeverFollowed) {
  struct Case {
    const char* what;
    bool whole_folder;  // true: nodes -> elsewhere; false: nodes/PID -> elsewhere
  };
  for (Case c : {Case{"nodes as a link", true}, Case{"nodes/PID as a link", false}}) {
    SCOPED_TRACE(c.what);
    HostMachine host;
    const fs::path elsewhere = host.root / "elsewhere";
    fs::create_directories(elsewhere / "20261201");
    write_file(elsewhere / "20261201" / "db.dump", "a database\n");
    fs::create_directories(elsewhere / "31337");
    fs::create_directories(elsewhere / "4242-1");
    const std::map<std::string, std::string> before = contents_of(elsewhere);
    fs::path drop = host.drop_file(door_sys({}));
    DoorLaunch launch = host.launch({drop.string()});
    if (c.whole_folder) {
      fs::create_directory_symlink(elsewhere, host.gallery() / "nodes");
    } else {
      // The shell's number is the wrapper's: the link takes the name the copy's folder once had.
      fs::create_directory(host.gallery() / "nodes");
      launch.argv = {"/bin/sh", "-c", "ln -s \"$0\" \"$1/nodes/$$\" && exec \"$2\" \"$3\"", elsewhere.string(),
                     host.gallery().string(), TAVOLEN_NODE_BINARY, drop.string()};
    }
    EXPECT_EQ(whole_session(host, launch), 0);
    EXPECT_EQ(contents_of(elsewhere), before);
    const fs::path planted =
        c.whole_folder ? host.gallery() / "nodes" : fs::directory_iterator(host.gallery() / "nodes")->path();
    EXPECT_TRUE(fs::is_symlink(planted));
  }
}

// The private folder of the copies is the door's user's alone: a link, a folder others may enter, a
// folder of another user is refused, and the door does not start.
TEST(NodeWrapper, ThePrivateFolderOfTheCopiesRefusesALinkAndAnOpenFolder) {
  struct Case {
    const char* what;
    std::string problem;  // in the reason, after "@run"
  };
  const Case cases[] = {
      {"a link", ": it is a symbolic link, which tavolen-node does not follow"},
      {"mode 0755", " has mode 0755, not 0700"},
      {"a file", " is a regular file, not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostMachine host;
    const fs::path elsewhere = host.root / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    if (c.what == std::string("a link")) fs::create_directory_symlink(elsewhere, host.copies());
    if (c.what == std::string("mode 0755")) fs::create_directory(host.copies());
    if (c.what == std::string("a file")) write_file(host.copies(), "");
    CallerSession session;
    session.start(host.launch({host.drop_file(door_sys({})).string()}));
    std::optional<caller::ExitStatus> status = session.wait_exit(limit);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->is(1)) << status->text();
    const std::string reason =
        "tavolen-node: cannot make the session's copy of the drop file: the private folder for the sessions' "
        "copies (TAVOLEN_RUNTIME_DIR) is unfit: " + host.copies().string() + c.problem +
        " (it must be a folder of the door's user with mode 0700, not a symbolic link)\n";
    EXPECT_EQ(session.console_output(), reason);
    EXPECT_EQ(unstamped(read_file(host.transcript())), reason);
    EXPECT_EQ(session.received(), closed_line);
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

// Many nodes starting at the same moment: each finds its copy under its own number, none is taken by
// another's removal of stale copies.
TEST(NodeWrapper, NodesStartingAtOnceEachKeepTheirOwnCopy) {
  HostMachine host;
  constexpr int nodes = 8;
  std::vector<std::unique_ptr<CallerSession>> sessions;
  for (int k = 0; k < nodes; ++k) {
    sessions.push_back(std::make_unique<CallerSession>());
    fs::path drop = host.drop_file(door_sys({{10, "Caller " + std::to_string(k)}}), "node" + std::to_string(k));
    sessions.back()->start(host.launch({drop.string()}));
  }
  for (int k = 0; k < nodes; ++k) {
    CallerSession& session = *sessions[static_cast<std::size_t>(k)];
    ASSERT_TRUE(session.wait_for(query, limit));
    std::vector<std::string> copy = lines_of(host.copy_of(session.pid()));
    ASSERT_GT(copy.size(), 10u) << "no copy under the door's number " << session.pid();
    EXPECT_EQ(copy[10], "Caller " + std::to_string(k));
  }
  for (auto& session : sessions) {
    session->hang_up();
    EXPECT_TRUE(session->wait_exit(limit));
  }
  EXPECT_TRUE(host.copies_gone());
}

// A transcript planted as a link or a FIFO: the wrapper's line goes nowhere near its target, the
// wrapper never waits on it, the failure is named, and the caller still gets the closed line.
TEST(NodeWrapper, APlantedTranscriptIsNeverWrittenThroughNorWaitedOn) {
  struct Case {
    const char* what;
    std::string problem;
  };
  const Case cases[] = {
      {"a link", "it is a symbolic link, which tavolen-node does not write through"},
      {"a FIFO without a reader", "it is a FIFO (named pipe), not a regular file"},
      {"a FIFO with a reader", "it is a FIFO (named pipe), not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostMachine host;
    const fs::path planted = host.gallery() / "console.log";
    const fs::path target = host.root / "sudoers";
    write_file(target, "root ALL=(ALL:ALL) ALL\n");
    int reader = -1;
    if (c.what == std::string("a link")) {
      fs::create_symlink(target, planted);
    } else {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0);
      if (c.what == std::string("a FIFO with a reader")) reader = ::open(planted.c_str(), O_RDONLY | O_NONBLOCK);
    }
    CallerSession session;
    session.start(host.launch({host.drop_file(door_sys({})).string()},
                              {{"TAVOLEN_CONSOLE", ""}, {"TAVOLEN_DOOR", (host.root / "no-door").string()}}));
    std::optional<caller::ExitStatus> status = session.wait_exit(limit);
    ASSERT_TRUE(status) << "the wrapper waits on the transcript";
    EXPECT_TRUE(status->is(1)) << status->text();
    EXPECT_EQ(session.received(), closed_line);
    EXPECT_EQ(session.console_output(),
              "tavolen-node: the door " + (host.root / "no-door").string() +
                  " is missing or cannot be run: No such file or directory (install tavolen beside tavolen-node, "
                  "or set TAVOLEN_DOOR)\n"
                  "tavolen-node: the transcript " + planted.string() + " cannot be written: " + c.problem + "\n");
    EXPECT_EQ(read_file(target), "root ALL=(ALL:ALL) ALL\n");
    if (reader >= 0) {
      char byte;
      EXPECT_EQ(::read(reader, &byte, 1), 0) << "a line was written into the FIFO";
      ::close(reader);
    }
  }
}

// A host set to write another kind of drop file starts no door: the caller gets the closed line, the
// sysop the reason.
TEST(NodeWrapper, RefusesADropFileTheDoorCannotRead) {
  struct Case {
    const char* what;
    std::string file;
    const char* name;
    std::string reason;  // after "the drop file PATH "
  };
  const std::string not_ours =
      "is neither a DOOR.SYS nor a DOOR32.SYS that the door can read: it has @, and a DOOR.SYS has at least 35, "
      "while a DOOR32.SYS has a line type in line 1 and a handle in line 2 (set the host to write DOOR.SYS or "
      "DOOR32.SYS for this door, not DORINFO1.DEF, CHAIN.TXT or another kind)";
  auto lines = [&](const char* count) {
    std::string text = not_ours;
    return text.replace(text.find('@'), 1, count);
  };
  std::string chain;  // WWIV's CHAIN.TXT: the user's number, alias, real name, ...
  for (const char* line : {"1", "ADA", "Ada Quill", "", "21", "M", "0", "12/24/26", "80", "25", "255", "0", "0",
                           "0", "0", "0", "0", "7080", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                           "38400", "1"})
    chain += std::string(line) + "\r\n";
  std::string thirty_four = door_sys({});
  thirty_four.erase(thirty_four.rfind("\r\n", thirty_four.size() - 3) + 2);
  const Case cases[] = {
      {"a DORINFO1.DEF",
       "MY BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nADA\r\nQUILL\r\nHARBOUR\r\n1\r\n30\r\n60\r\n-1\r\n",
       "DORINFO1.DEF", lines("13 lines")},
      {"a CHAIN.TXT", chain, "CHAIN.TXT", lines("31 lines")},
      {"a DOOR.SYS of 34 lines", thirty_four, "DOOR.SYS", lines("34 lines")},
      {"one line", "COM1:", "DOOR.SYS", lines("1 line")},
      {"an empty file", "", "DOOR.SYS", "is empty: the host wrote no line into it"},
      {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "DOOR.SYS",
       "is no text but a binary file (it holds NUL bytes): no DOOR.SYS or DOOR32.SYS"},
      {"a large file", std::string(70000, 'x'), "DOOR.SYS", "is not a file: it is larger than 65536 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostMachine host;
    fs::path drop = host.drop_file(c.file, "node1", c.name);
    CallerSession session;
    session.start(host.launch({drop.string()}));
    std::optional<caller::ExitStatus> status = session.wait_exit(limit);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->is(1)) << status->text();
    const std::string reason = "tavolen-node: the drop file " + drop.string() + " " + c.reason + "\n";
    EXPECT_EQ(session.console_output(), reason);
    EXPECT_EQ(unstamped(read_file(host.transcript())), reason);
    EXPECT_EQ(session.received(), closed_line);
    EXPECT_TRUE(host.copies_gone());
  }
}

// The reason names the system's own error: a folder the doors' user may not enter is no missing file.
TEST(NodeWrapper, NamesTheRealCauseWhenTheDropFileCannotBeReached) {
  char pattern[] = "/tmp/tavolen-reach-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(root / "gallery");
  fs::create_directories(root / "run");
  fs::create_directories(root / "bbs" / "node1");
  write_file(root / "bbs" / "node1" / "DOOR.SYS", door_sys({}));
  write_file(root / "plain", "");
  const bool as_root = ::geteuid() == 0;
  // Root enters every folder: the door's user of the test is 65534 then, as a host's would be.
  fs::permissions(root / "bbs" / "node1", as_root ? fs::perms::owner_all : fs::perms::none);
  if (as_root) {
    ASSERT_EQ(::chown((root / "run").c_str(), 65534, 65534), 0);
    fs::permissions(root / "run", fs::perms::owner_all);
  }
  struct Case {
    fs::path drop;
    std::string reason;
  };
  const std::string user = as_root ? "nobody" : "";
  const Case cases[] = {
      {root / "bbs" / "node1" / "DOOR.SYS", "cannot be reached: Permission denied (the door runs as "},
      {root / "plain" / "DOOR.SYS",
       "cannot be reached: Not a directory (a part of the path before the file's name is a file, not a directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop.string());
    DoorLaunch launch;
    launch.argv = {TAVOLEN_NODE_BINARY, c.drop.string()};
    if (as_root)
      launch.argv.insert(launch.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    launch.working_dir = root;
    launch.line = LineRoute::stdio;
    launch.console = ConsoleMode::capture;
    launch.environment = {{"TAVOLEN_HOME", (root / "gallery").string()}, {"TAVOLEN_CONSOLE", "/dev/null"},
                          {"TAVOLEN_RUNTIME_DIR", (root / "run").string()}, {"DOOR_SOCKET_FD", ""},
                          {"TAVOLEN_SYSTEM_SETTINGS", (root / "none").string()}};
    CallerSession session;
    session.start(launch);
    std::optional<caller::ExitStatus> status = session.wait_exit(limit);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->is(1)) << status->text();
    const std::string expected = "tavolen-node: the drop file " + c.drop.string() + " " + c.reason;
    EXPECT_EQ(session.console_output().substr(0, expected.size()), expected) << session.console_output();
    EXPECT_EQ(session.console_output().find("does not exist"), std::string::npos);
  }
  fs::permissions(root / "bbs" / "node1", fs::perms::owner_all);
  fs::remove_all(root);
}

// Every TAVOLEN_* setting from the system's settings file and the gallery's own: the environment
// wins over both, the gallery's over the system's; the door gets each one the environment lacks.
TEST(NodeWrapper, TakesTheSettingsFilesWithTheEnvironmentFirst) {
  HostMachine host;
  fs::create_directories(host.system_settings().parent_path());
  write_file(host.system_settings(),
             "# the system's settings\n"
             "TAVOLEN_HOME = \"" + host.gallery().string() + "\"\n"
             "TAVOLEN_CHARSET=utf8\n"
             "TAVOLEN_PICTURES=blocks\n"
             "TAVOLEN_STALL_SECONDS=100\n");
  write_file(host.gallery() / "tavolen.conf",
             "TAVOLEN_CHARSET=cp437\r\n"
             "TAVOLEN_PICTURES=sixel\r\n"
             "TAVOLEN_WITHOUT_RIP=pictures\r\n");
  CallerSession session;
  session.start(host.launch({host.drop_file(door_sys({})).string()},
                            {{"TAVOLEN_HOME", ""}, {"TAVOLEN_PICTURES", "auto"}}));
  ASSERT_TRUE(session.wait_for(query, limit));
  std::map<std::string, std::string> environment = environment_of(session.pid());
  EXPECT_EQ(environment["TAVOLEN_CHARSET"], "cp437");  // the gallery's over the system's
  EXPECT_EQ(environment["TAVOLEN_PICTURES"], "auto");  // the environment's over both
  EXPECT_EQ(environment["TAVOLEN_STALL_SECONDS"], "100");
  EXPECT_EQ(environment["TAVOLEN_WITHOUT_RIP"], "pictures");
  EXPECT_EQ(environment["TAVOLEN_COM1"], "stdio");
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(session.pid()) + "/cwd"), host.gallery());
  session.hang_up();
  EXPECT_TRUE(session.wait_exit(limit));
}

// A settings file with a line that is no setting stops the start as a missing gallery does, naming
// the file and the line.
TEST(NodeWrapper, NamesTheSettingsFileLineItCannotRead) {
  struct Case {
    const char* what;
    bool gallery;  // the gallery's file, else the system's
    std::string text;
    std::string reason;  // "@" stands for the file's path
  };
  const Case cases[] = {
      {"no =", true, "# ours\nTAVOLEN_CHARSET cp437\n",
       "the settings file @ line 2: no '=' in the line: a setting is written NAME=value"},
      {"an unknown name", false, "TAVOLEN_CHARSET=cp437\nTAVOLEN_CHARSETS=cp437\n",
       "the settings file @ line 2: \"TAVOLEN_CHARSETS\" is no setting of the door or of tavolen-node"},
      {"not TAVOLEN_", true, "HOME=/root\nPATH=/tmp\n",
       "the settings file @ line 1: \"HOME\" is not a setting: every name begins TAVOLEN_ (and 1 more lines that are "
       "no setting)"},
      {"TAVOLEN_HOME in the gallery's", true, "TAVOLEN_HOME=/srv/other\n",
       "the settings file @ line 1: TAVOLEN_HOME cannot be set in the gallery's own settings file: set it in the "
       "environment or in &"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostMachine host;
    fs::path file = c.gallery ? host.gallery() / "tavolen.conf" : host.system_settings();
    fs::create_directories(file.parent_path());
    write_file(file, c.text);
    CallerSession session;
    session.start(host.launch({host.drop_file(door_sys({})).string()}));
    std::optional<caller::ExitStatus> status = session.wait_exit(limit);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->is(1)) << status->text();
    std::string reason = c.reason;
    reason.replace(reason.find('@'), 1, file.string());
    if (reason.find('&') != std::string::npos) reason.replace(reason.find('&'), 1, host.system_settings().string());
    EXPECT_EQ(session.console_output(), "tavolen-node: " + reason + "\n");
    EXPECT_EQ(unstamped(read_file(host.transcript())), "tavolen-node: " + reason + "\n");
    EXPECT_EQ(session.received(), closed_line);
  }
}

// The gallery's settings file is a pack's file like any other: a link or a FIFO there is refused.
TEST(NodeWrapper, RefusesAGallerySettingsFileThatIsALinkOrAFifo) {
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a FIFO");
    HostMachine host;
    const fs::path file = host.gallery() / "tavolen.conf";
    if (link) {
      write_file(host.root / "elsewhere.conf", "TAVOLEN_CHARSET=cp437\n");
      fs::create_symlink(host.root / "elsewhere.conf", file);
    } else {
      ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    }
    CallerSession session;
    session.start(host.launch({host.drop_file(door_sys({})).string()}));
    std::optional<caller::ExitStatus> status = session.wait_exit(limit);
    ASSERT_TRUE(status) << "the wrapper waits on the settings file";
    EXPECT_TRUE(status->is(1)) << status->text();
    EXPECT_EQ(session.console_output(),
              "tavolen-node: the settings file " + file.string() + " cannot be read: " +
                  (link ? "it is a symbolic link, which tavolen-node does not follow"
                        : "it is a FIFO (named pipe), not a regular file") + "\n");
    EXPECT_EQ(session.received(), closed_line);
  }
}

}  // namespace
}  // namespace tavolen::e2e
