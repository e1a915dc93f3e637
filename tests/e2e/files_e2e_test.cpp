// The built door's files on a real disk: input files that never end, names with two spellings, screens
// that lead outside the gallery, files that are no regular file, planted links, a shared transcript, a
// screen of 16 MiB, and the inactivity warning under a clock that runs fast.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door_node.h"
#include "link_flipper.h"
#include "node_dir.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "startup/screen_list.h"

namespace tavolen::e2e {
namespace {

using caller::CallerSession;
using fake::closing_lines;
using fake::menu_end;
using fake::query;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // the sanitizer's quarantine keeps freed memory resident
#else
constexpr bool sanitized = false;
#endif

const std::string menu_start = "\f\r\n!|*\r\n";

// Runs a caller who answers the query (when it comes), waits for the main menu and quits; returns the
// door's peak memory in KiB, 0 when the session did not go so.
long menu_and_quit(CallerSession& session, const NodeDir& node) {
  session.start(node.launch());
  if (node.drop_lines[20] != "RIP") {
    if (!session.wait_for(query, seconds(5))) return 0;
    session.send("RIPSCRIP015400");
  }
  if (!session.wait_for(menu_end, seconds(5))) return 0;
  session.pump_for(caller::Millis(150));
  session.send("Q");
  auto status = session.wait_exit(seconds(10));
  if (!status || !status->is(0) || !session.received().ends_with(closing_lines)) return 0;
  return status->peak_memory_kib;
}

// A DOOR.SYS of 35 good lines and then 1 GiB of NUL bytes: the session starts at once, and the door's
// memory is what it is with ordinary files. (A configuration in a pipe is no regular file: it is
// refused at once, as NoFileThatIsNotARegularFileWedgesTheDoor shows.)
TEST(FilesEndToEnd, AnEndlessDropFileStartsAtOnceWithFlatMemory) {
  NodeDir usual_node;
  usual_node.write_files();
  CallerSession usual;
  long usual_peak = menu_and_quit(usual, usual_node);
  ASSERT_GT(usual_peak, 0);

  {
    NodeDir node;
    node.write_files();
    std::filesystem::path door_sys = node.root / "drop" / "door.sys";
    std::uintmax_t lines = std::filesystem::file_size(door_sys);
    std::filesystem::resize_file(door_sys, lines + (std::uintmax_t{1} << 30));  // sparse: NUL bytes
    CallerSession session;
    long peak = menu_and_quit(session, node);
    ASSERT_GT(peak, 0) << session.received();
    EXPECT_EQ(session.received(), usual.received());
    if (!sanitized) {
      EXPECT_LT(peak, usual_peak + 1024) << "KiB";
    }
    EXPECT_FALSE(node.exists("KORVENDA.ERR"));
  }
}

// The chooser of `node`'s screen list as the door sends it, its own reset first.
std::string chooser_of(const NodeDir& node) {
  ScreenList screens;
  for (int k = 1; k <= ScreenList::count; ++k) {
    screens[k] = screen_entry_from(node.screen_list_lines[static_cast<std::size_t>(k - 1)]);
    if (screens[k].description.empty()) screens[k].description = screens[k].file_name;
  }
  return menu_start + fake::crlf_lines(chooser_lines(screens));
}

// A gallery in a folder of its own, beside a secret: an absolute name, a ".." name, a link to a file
// outside, a link to a directory outside and a link that stays inside. The caller gets none of the
// outside bytes (each is a screen that is not there: the chooser again), and the inside link's screen.
TEST(FilesEndToEnd, ScreensOutsideTheGalleryAreNeverSent) {
  NodeDir node;
  node.drop_lines[20] = "RIP";
  const std::filesystem::path gallery = node.root / "gallery";
  std::filesystem::create_directory(gallery);
  node.write("secret.txt", "outside bytes\r\n");
  const char* names[] = {"harbour.rip", "/etc/passwd", "../secret.txt", "outlink.rip", "od/secret.txt", "inlink.rip"};
  for (int k = 0; k < 6; ++k) {
    std::string name = names[k];
    name.resize(14, ' ');
    node.screen_list_lines[static_cast<std::size_t>(k)] = name + "Entry " + std::to_string(k + 1);
  }
  node.write_files();
  std::filesystem::rename(node.root / "FILELIST.DAT", gallery / "FILELIST.DAT");
  std::filesystem::rename(node.root / "harbour.rip", gallery / "harbour.rip");
  ASSERT_EQ(::symlink((node.root / "secret.txt").c_str(), (gallery / "outlink.rip").c_str()), 0);
  ASSERT_EQ(::symlink(node.root.c_str(), (gallery / "od").c_str()), 0);
  ASSERT_EQ(::symlink("harbour.rip", (gallery / "inlink.rip").c_str()), 0);
  caller::DoorLaunch launch = node.launch({(node.root / "NODE.CFG").string()});
  launch.working_dir = gallery;
  CallerSession session;
  session.start(launch);
  ASSERT_TRUE(session.wait_for(menu_end, seconds(5))) << session.console_output();
  const std::pair<std::string, const char*> script[] = {
      {menu_end, "S"},          {fake::chooser_end, "B"}, {fake::chooser_end, "C"},
      {fake::chooser_end, "D"}, {fake::chooser_end, "E"}, {fake::chooser_end, "F"},
      {fake::enter_prompt, "\r"}, {fake::chooser_end, "X"}, {menu_end, "Q"}};
  std::size_t from = 0;
  for (const auto& [wait, key] : script) {
    session.set_mark(from);
    std::optional<std::size_t> at = session.wait_for(wait, seconds(5));
    ASSERT_TRUE(at.has_value()) << key << "\n" << session.console_output();
    from = *at + wait.size();
    session.settle(caller::Millis(150), seconds(5));
    session.send(key);
  }
  auto status = session.wait_exit(seconds(10));
  ASSERT_TRUE(status && status->is(0)) << session.console_output();
  const std::string menu = menu_start + fake::crlf_lines(main_menu_lines());
  const std::string chooser = chooser_of(node);
  std::string expected = menu + chooser;
  for (int pick = 0; pick < 4; ++pick) expected += menu_start + chooser;
  expected += menu_start + "!|*|c0F|L00001010|#|#|#\r\n" + fake::enter_prompt + chooser + menu_start + menu +
              closing_lines;
  EXPECT_EQ(session.received(), expected);
  for (const char* name : {"/etc/passwd", "../secret.txt", "outlink.rip", "od/secret.txt"}) {
    EXPECT_NE(session.console_output().find(std::string("Screen ") + name +
                                            " leads outside the gallery directory: not sent."),
              std::string::npos)
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(gallery / "KORVENDA.ERR"));
}

// A screen whose link flips all the while between a FIFO outside the gallery and a screen inside, both
// absolute (so that the door's every open takes its second way, past the kernel's refusal), picked
// again and again: each pick is the screen or a screen that is not there, the session ends as usual,
// and the FIFO outside is never opened (its writer stays blocked).
TEST(FilesEndToEnd, AFlippingScreenLinkIsTheScreenOrNoScreenAndNeverOpensAFifo) {
  NodeDir node;
  node.drop_lines[20] = "RIP";
  const std::filesystem::path gallery = node.root / "gallery";
  std::filesystem::create_directory(gallery);
  node.screen_list_lines[0] = "flip.rip      Flipping";
  node.write_files();
  std::filesystem::rename(node.root / "FILELIST.DAT", gallery / "FILELIST.DAT");
  std::filesystem::rename(node.root / "harbour.rip", gallery / "harbour.rip");
  testing::FifoWatch fifo(node.root / "outside.fifo");
  ASSERT_TRUE(fifo.made());
  ASSERT_EQ(::symlink((gallery / "harbour.rip").c_str(), (gallery / "flip.rip").c_str()), 0);
  caller::DoorLaunch launch = node.launch({(node.root / "NODE.CFG").string()});
  launch.working_dir = gallery;
  int sent = 0, missing = 0;
  CallerSession session;
  {
    testing::LinkFlipper flipper(gallery / "flip.rip", (gallery / "harbour.rip").string(),
                                 (node.root / "outside.fifo").string());
    session.start(launch);
    ASSERT_TRUE(session.wait_for(menu_end, seconds(5))) << session.console_output();
    session.settle(caller::Millis(100), seconds(5));
    session.send("S");
    ASSERT_TRUE(session.wait_for(fake::chooser_end, seconds(5))) << session.console_output();
    for (int pick = 0; pick < 30; ++pick) {
      session.settle(caller::Millis(100), seconds(5));
      session.send("A");
      std::optional<std::size_t> which = session.wait_for_any({fake::enter_prompt, fake::chooser_end}, seconds(5));
      ASSERT_TRUE(which.has_value()) << pick << "\n" << session.console_output();
      if (*which == 1) {
        ++missing;  // the chooser again
        continue;
      }
      ++sent;
      session.settle(caller::Millis(100), seconds(5));
      session.send("\r");
      ASSERT_TRUE(session.wait_for(fake::chooser_end, seconds(5))) << pick << "\n" << session.console_output();
    }
    session.settle(caller::Millis(100), seconds(5));
    session.send("X");
    ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
    session.settle(caller::Millis(100), seconds(5));
    session.send("Q");
  }
  auto status = session.wait_exit(seconds(10));
  ASSERT_TRUE(status && status->is(0)) << session.console_output();
  EXPECT_TRUE(session.received().ends_with(closing_lines));
  EXPECT_FALSE(std::filesystem::exists(gallery / "KORVENDA.ERR"));
  EXPECT_FALSE(fifo.opened_by_another()) << "the FIFO outside was opened";
  EXPECT_EQ(sent + missing, 30);
  EXPECT_GT(sent, 0) << session.console_output();
}

// The first line end decides: an LF inside the caller's name in a CR LF DOOR.SYS, or a CR inside it in
// an LF one, moves no later line: line 19's 60 minutes stay the host's, line 18's 32000 stay in 18.
TEST(FilesEndToEnd, ALineEndInsideTheCallersNameShiftsNoLineOfDoorSys) {
  struct Case {
    const char* line_end;
    const char* name;
  };
  for (const Case& c : {Case{"\r\n", "Ada\nQuill"}, Case{"\n", "Ada\rQuill"}}) {
    SCOPED_TRACE(c.name);
    NodeDir node;
    node.line_end = c.line_end;
    node.drop_lines[10] = c.name;
    node.drop_lines[18] = "32000";
    node.drop_lines[20] = "RIP";
    node.write_files();
    CallerSession session;
    long peak = menu_and_quit(session, node);
    ASSERT_GT(peak, 0) << session.console_output();
    EXPECT_NE(session.console_output().find(", security 30, speed 38400, 60 minutes left"), std::string::npos)
        << session.console_output();
  }
}

// What can stand in a file's place: a FIFO, a directory, a device. Devices are made where this user
// may make them (root); elsewhere those rows are skipped.
struct Planted {
  const char* kind;
  const char* what;  // as the failure names it
  std::function<bool(const std::filesystem::path&)> plant;
};

std::vector<Planted> planted_kinds() {
  return {
      {"FIFO", "a FIFO (named pipe)", [](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
      {"directory", "a directory", [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); }},
      {"/dev/null", "a character device",
       [](const std::filesystem::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
      {"/dev/zero", "a character device",
       [](const std::filesystem::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; }},
  };
}

// Every file the door opens, replaced by each kind that is no regular file: the door ends at once with
// a named failure (a FIFO held the door in its open through every stop signal before), logged where
// the door logs that file's failures, and the caller gets nothing.
TEST(FilesEndToEnd, NoFileThatIsNotARegularFileWedgesTheDoor) {
  struct Target {
    const char* file;                    // in the node directory
    std::vector<std::string> arguments;  // what makes the door open it
    bool is_error_log;                   // its failure cannot be logged: status 255
  };
  const Target targets[] = {
      {"NODE.CFG", {"node.cfg"}, false},     {"drop/door.sys", {"node.cfg"}, false},
      {"FILELIST.DAT", {"node.cfg"}, false}, {"TAVOLEN.ERR", {}, false},
      {"KORVENDA.ERR", {"nothere.cfg"}, true},
  };
  for (const Target& target : targets) {
    for (const Planted& planted : planted_kinds()) {
      SCOPED_TRACE(std::string(target.file) + " as " + planted.kind);
      NodeDir node;
      node.write_files();
      std::filesystem::remove(node.root / target.file);
      if (!planted.plant(node.root / target.file)) {
        ASSERT_NE(::geteuid(), 0u) << "root could not make " << planted.kind;
        continue;  // devices need root
      }
      CallerSession session;
      session.start(node.launch(target.arguments));
      auto status = session.wait_exit(seconds(5));
      ASSERT_TRUE(status.has_value()) << "the door still runs";
      std::string path = (node.root / target.file).string();
      std::string named = "is " + std::string(planted.what) + ", not a regular file";
      const std::string& console = session.console_output();
      if (target.is_error_log) {
        EXPECT_TRUE(status->is(255)) << status->text();
        EXPECT_NE(console.find(" Error 75 while writing KORVENDA.ERR (" + named + ": " + path +
                               "); the failure could not be logged.\n The failure not logged: Error 53, "),
                  std::string::npos)
            << console;
      } else {
        EXPECT_TRUE(status->is(0)) << status->text();
        EXPECT_TRUE(node.read("KORVENDA.ERR").starts_with("ERROR  75 Occured at ")) << node.read("KORVENDA.ERR");
        EXPECT_NE(console.find("            Looked for " + path + ": " + named + "\n"), std::string::npos) << console;
      }
      EXPECT_EQ(session.received(), "");
    }
  }
}

// A screen that is no regular file is a screen that cannot be shown: the chooser comes back at once
// and the console says what it is.
TEST(FilesEndToEnd, AScreenThatIsNotARegularFileBringsTheChooserBack) {
  for (const Planted& planted : planted_kinds()) {
    SCOPED_TRACE(planted.kind);
    NodeDir node;
    node.drop_lines[20] = "RIP";
    node.write_files();
    std::filesystem::remove(node.root / "harbour.rip");
    if (!planted.plant(node.root / "harbour.rip")) continue;  // devices need root
    CallerSession session;
    session.start(node.launch());
    ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
    session.settle(caller::Millis(150), seconds(5));
    session.send("S");
    ASSERT_TRUE(session.wait_for(fake::chooser_end, seconds(5)));
    session.settle(caller::Millis(150), seconds(5));
    std::size_t shown = session.received().size();
    session.send("A");
    session.set_mark(shown);
    ASSERT_TRUE(session.wait_for(fake::chooser_end, seconds(5)));
    EXPECT_EQ(session.received().substr(shown), menu_start + chooser_of(node));
    session.terminate();
    std::string why = std::string(planted.kind) == "directory" ? " is a directory: not sent."
                                                               : " is no regular file (a FIFO, a device or a socket): not sent.";
    EXPECT_NE(session.console_output().find("Screen harbour.rip" + why), std::string::npos) << session.console_output();
  }
}

// A transcript named by TAVOLEN_CONSOLE that is no regular file, or a link, is not opened: the session
// runs as usual with a silent console, standard error says why, and a link's target is left as it was.
TEST(FilesEndToEnd, ATranscriptThatIsNoRegularFileIsNotOpened) {
  NodeDir usual_node;
  usual_node.drop_lines[20] = "RIP";
  usual_node.write_files();
  CallerSession usual;
  ASSERT_GT(menu_and_quit(usual, usual_node), 0);
  std::vector<Planted> kinds = planted_kinds();
  kinds.push_back({"link", "a symbolic link, which the door does not write through", [](const std::filesystem::path& p) {
                     return ::symlink((p.parent_path() / "target").c_str(), p.c_str()) == 0;
                   }});
  for (const Planted& planted : kinds) {
    SCOPED_TRACE(planted.kind);
    NodeDir node;
    node.drop_lines[20] = "RIP";
    node.write_files();
    node.write("target", "untouched");
    std::filesystem::path transcript = node.root / "console.log";
    if (!planted.plant(transcript)) continue;  // devices need root
    caller::DoorLaunch launch = node.launch();
    launch.environment.push_back({"TAVOLEN_CONSOLE", transcript.string()});
    CallerSession session;
    session.start(launch);
    ASSERT_TRUE(session.wait_for(menu_end, seconds(5))) << session.console_output();
    session.settle(caller::Millis(150), seconds(5));
    session.send("Q");
    auto status = session.wait_exit(seconds(10));
    ASSERT_TRUE(status && status->is(0));
    EXPECT_EQ(session.received(), usual.received());
    std::string what = std::string(planted.kind) == "link" ? planted.what
                       : std::string(planted.what) + (std::string(planted.kind).starts_with("/dev") ? " that is no terminal" : "") +
                             ", not a regular file or a terminal";
    EXPECT_EQ(session.console_output(),
              "tavolen: the sysop console cannot be shown there: " + transcript.string() + ": " + what + "\n");
    EXPECT_EQ(node.read("target"), "untouched");
  }
}

// A link planted as the error log is not written through: the failure is named on the console and the
// file the link points at is left exactly as it was.
TEST(FilesEndToEnd, ALinkPlantedAsTheErrorLogLeavesItsTargetUntouched) {
  NodeDir node;
  node.write_files();
  node.write("precious", "the sysop's own file\n");
  ASSERT_EQ(::symlink((node.root / "precious").c_str(), (node.root / "KORVENDA.ERR").c_str()), 0);
  CallerSession session;
  session.start(node.launch({"nothere.cfg"}));
  auto status = session.wait_exit(seconds(5));
  ASSERT_TRUE(status && status->is(255)) << (status ? status->text() : "still running");
  EXPECT_EQ(node.read("precious"), "the sysop's own file\n");
  EXPECT_NE(session.console_output().find(
                " Error 75 while writing KORVENDA.ERR (is a symbolic link, which the door does not write through: " +
                (node.root / "KORVENDA.ERR").string() + "); the failure could not be logged.\n" +
                " The failure not logged: Error 53, File Not Found. (No such file or directory: " +
                (node.root / "nothere.cfg").string() + ")\n"),
            std::string::npos)
      << session.console_output();
}

// Two doors at once on nodes 3 and 4 append to one transcript: every line says which node wrote it,
// and each node's lines run from its opening line to its closing line.
TEST(FilesEndToEnd, TwoDoorsSharingATranscriptMarkEveryLine) {
  NodeDir node;
  node.drop_lines[20] = "RIP";
  node.write_files();
  std::filesystem::path transcript = node.root / "console.log";
  std::vector<std::unique_ptr<CallerSession>> sessions;
  // Every node's files first: writing them again rewrites FILELIST.DAT, which a door started already
  // may be reading at that moment.
  for (const char* number : {"3", "4"}) {
    std::string drop = std::string("drop") + number;
    std::filesystem::create_directory(node.root / drop);
    node.drop_lines[4] = number;
    node.write_files();
    std::filesystem::copy_file(node.root / "drop/door.sys", node.root / drop / "DOOR.SYS");
    node.write("node" + std::string(number) + ".cfg", node.root.string() + "/" + drop + "\r\nunused\r\n");
  }
  for (const char* number : {"3", "4"}) {
    caller::DoorLaunch launch = node.launch({"node" + std::string(number) + ".cfg"});
    launch.environment.push_back({"TAVOLEN_CONSOLE", transcript.string()});
    sessions.push_back(std::make_unique<CallerSession>());
    sessions.back()->start(launch);
  }
  for (auto& session : sessions) ASSERT_TRUE(session->wait_for(menu_end, seconds(5)));
  for (auto& session : sessions) {
    session->settle(caller::Millis(150), seconds(5));
    session->send("Q");
  }
  for (auto& session : sessions) ASSERT_TRUE(session->wait_exit(seconds(10)));
  std::string text = node.read("console.log");
  std::map<std::string, std::vector<std::string>> by_node;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    std::string mark = line.substr(0, 9);
    ASSERT_TRUE(mark == "[node 3] " || mark == "[node 4] ") << line;
    by_node[mark].push_back(line.substr(9));
  }
  ASSERT_EQ(by_node.size(), 2u) << text;
  for (const auto& [mark, lines] : by_node) {
    SCOPED_TRACE(mark);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines.front().starts_with("=== Tavolen session 2")) << lines.front();
    EXPECT_TRUE(lines.back().starts_with("=== Tavolen session ended ")) << lines.back();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Displaying Main Menu to caller. Waiting for command."), lines.end()) << text;
  }
}

// A screen of 16 MiB costs the door less than 1 MiB more than one of 1 KiB. (The peak includes what
// this test process held when it started the door, so nothing large is held then.)
TEST(FilesEndToEnd, A16MiBScreenCostsNoMoreMemoryThanA1KiBScreen) {
  if (sanitized) GTEST_SKIP() << "the sanitizer's quarantine keeps freed memory resident";
  const std::string line = "!|c0F|L00001010" + std::string(1000, 'x') + "|#\r\n";
  long peaks[2] = {};
  for (std::size_t lines : {1, 16 * 1024}) {
    NodeDir node;
    node.drop_lines[20] = "RIP";
    node.write_files();
    {
      std::ofstream screen(node.root / "harbour.rip", std::ios::binary);
      for (std::size_t i = 0; i < lines; ++i) screen << line;
    }
    CallerSession session;
    session.start(node.launch());
    ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
    for (const char* key : {"S", "A"}) {
      session.settle(caller::Millis(150), seconds(5));
      session.send(key);
    }
    std::optional<std::size_t> prompt = session.wait_for(fake::enter_prompt, seconds(60));
    ASSERT_TRUE(prompt.has_value());
    session.settle(caller::Millis(150), seconds(5));
    session.send("\r");
    ASSERT_TRUE(session.wait_for(fake::chooser_end, seconds(5)));
    caller::ExitStatus status = session.terminate();
    std::size_t start = *prompt - lines * line.size();
    EXPECT_EQ(session.received().compare(start - menu_start.size(), menu_start.size(), menu_start), 0);
    for (std::size_t i = 0; i < lines; ++i) {
      ASSERT_EQ(session.received().compare(start + i * line.size(), line.size(), line), 0) << i;
    }
    peaks[lines > 1] = status.peak_memory_kib;
  }
  ASSERT_GT(peaks[0], 0);
  EXPECT_LT(peaks[1], peaks[0] + 1024) << "KiB";
}

// A name that exists as the sysop wrote it is used as written, though the door upper-cases it; else its
// upper-case spelling, else the first spelling in byte order. node1 holds the drop file of a RIPscrip
// caller (the menu comes first), Node1 that of a caller who is asked (the query comes first).
TEST(FilesEndToEnd, ANameThatExistsAsWrittenIsUsedAsWritten) {
  struct Case {
    const char* config_on_disk;
    const char* argument;
    const char* directory;  // as line 1 of the configuration names it
    bool queried;
  };
  const Case cases[] = {
      {"NODE.CFG", "node.cfg", "node1", false},
      {"NODE.CFG", "NODE.CFG", "Node1", true},
      {"NODE.CFG", "NODE.CFG", "NODE1", true},
      {"Node.cfg", "NODE.CFG", "nODE1", true},
      {"node.cfg", "node.cfg", "node1/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + " " + c.directory);
    NodeDir node;
    node.write_files();
    std::string door_sys = node.read("drop/door.sys");
    std::filesystem::remove(node.root / "NODE.CFG");
    for (const char* directory : {"node1", "Node1"}) {
      std::filesystem::create_directory(node.root / directory);
      std::string lines = door_sys;
      if (std::string(directory) == "node1") lines.replace(lines.find("\r\nGR\r\n"), 6, "\r\nRIP\r\n");
      node.write(std::string(directory) + "/DOOR.SYS", lines);
    }
    node.write(c.config_on_disk, node.root.string() + "/" + c.directory + "\r\nunused\r\n");
    CallerSession session;
    session.start(node.launch({c.argument}));
    std::optional<std::size_t> first = session.wait_for_any({query, menu_start}, seconds(5));
    ASSERT_TRUE(first.has_value()) << session.console_output();
    EXPECT_EQ(*first, c.queried ? 0u : 1u);
    session.terminate();
  }
}

// The warning comes at 120 idle seconds in every run, however fast the clock goes: several idle callers
// at once under faketime at four times the speed are each warned, then timed out.
TEST(FilesEndToEnd, EveryIdleCallerIsWarnedUnderAFastClock) {
  if (!std::filesystem::exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";
  constexpr int callers = 8;
  std::vector<std::unique_ptr<NodeDir>> nodes;
  std::vector<std::unique_ptr<CallerSession>> sessions;
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  for (int i = 0; i < callers; ++i) {
    nodes.push_back(std::make_unique<NodeDir>());
    nodes.back()->drop_lines[20] = "RIP";
    nodes.back()->write_files();
    caller::DoorLaunch launch = nodes.back()->launch();
    launch.argv.insert(launch.argv.begin(), {"/usr/bin/faketime", "-f", "+0 x4"});
    launch.environment.push_back(
        {"ASAN_OPTIONS", std::string(sanitizer_options ? sanitizer_options : "") + ":verify_asan_link_order=0"});
    sessions.push_back(std::make_unique<CallerSession>());
    sessions.back()->start(launch);
  }
  const std::string warning =
      "\r\n  \033[1;37mYou have another minute to execute a command, or\r\n  you will be returned to the BBS!\r\n";
  for (int i = 0; i < callers; ++i) {
    SCOPED_TRACE(i);
    auto status = sessions[i]->wait_exit(seconds(90));
    ASSERT_TRUE(status && status->is(0));
    EXPECT_TRUE(sessions[i]->received().ends_with(menu_end + warning + closing_lines));
  }
}

}  // namespace
}  // namespace tavolen::e2e
