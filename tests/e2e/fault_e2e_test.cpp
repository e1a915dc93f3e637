// Faults injected into the built door as a BBS runs it: logs that cannot be written, screen files that
// cannot be read, callers who hang up at every screen, stop signals at every wait, and many nodes at once.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "door_stream.h"
#include "fault_e2e.h"
#include "screens/credits_screen.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "screens/terminal_query.h"
#include "screens/text_screens.h"

namespace tavolen::e2e {
namespace {

using caller::CallerSession;
using caller::Millis;

const std::string query = "\033[!\r\n";
const std::string reset = "\f\r\n!|*\r\n";
const std::string menu_end = "RIP By Vorn\\!<>|#|#|#\r\n\r\n\r\n";
const std::string chooser_end = "!|w0000000000|#|#|#\r\n";
const std::string enter_prompt =
    "!|1K\r\n!|1K|1B00000207QA020F000C080400020D04000000|w0000000000|Y00000100\r\n"
    "!|1U058X3C970020<>-=< Enter >=-<>^M|#|#|#\r\n";
const std::string closing_lines =
    "\f\r\n!|*\r\n\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m\r\n\r\n";
const std::string trap_bytes = "\f\r\n!|*\r\n\r\nAn Error Has Occured! Please Notify Sysop!\r\n\r\n";
const std::string advice = " Please check config file and documentation for proper setup.\r\n";
const std::string carrier_line = " Carrier Lost, Returning To BBS.\n";
const std::string refusal_end = "Returning you to the BBS.\r\n";

std::string lines_with_crlf(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

// The chooser with the node directory's screen list, entry B labelled `second` when given.
std::string chooser_screen(const std::string& second = "") {
  ScreenList screens;
  for (int k = 1; k <= 20; ++k) screens[k] = {"No Screen Here Yet", "Screen " + std::to_string(k)};
  screens[1].file_name = "harbour.rip";
  if (!second.empty()) screens[2].description = second;
  return reset + lines_with_crlf(chooser_lines(screens));
}

const std::string menu_screen = reset + lines_with_crlf(main_menu_lines());
const std::string unreadable = "The unreadable one";

// Waits for `text`, then for a moment (the door drops what the caller typed while a screen was
// still arriving), and sends `key`; false when `text` never came.
bool press(CallerSession& session, const std::string& text, const std::string& key, Millis pause = Millis(200)) {
  if (!session.wait_for(text, seconds(30))) return false;
  session.pump_for(pause);
  return session.send(key);
}

// Answers the query and waits for the main menu.
void reach_menu(CallerSession& session) {
  ASSERT_TRUE(session.wait_for(query, seconds(10)));
  ASSERT_TRUE(session.send("RIPSCRIP015400"));
  ASSERT_TRUE(session.wait_for(menu_end, seconds(10)));
  session.pump_for(Millis(200));
}

// --- The logs cannot be written ---

// A full disk: the trap cannot write its log either. The door ends with 255, the console names both the
// failure of the log and the failure that was to be logged, and no empty log is left behind. (A tmpfs of
// a few pages is the full disk: root only. The screen whose reads fail is /proc/self/mem bound over it.)
TEST(FaultEndToEnd, AnErrorLogOnAFullDiskEndsWith255AndNamesBothFailures) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool remote;  // the failure comes after the port was opened
    std::string not_logged;
  };
  const Case cases[] = {
      {"missing configuration file", {"nothere.cfg"}, false, " The failure not logged: Error 53, File Not Found. ("},
      {"usage log on the full disk", {}, false,
       " The failure not logged: Error 61, Disk Full, You have a problem!?!?! (No space left on device: "},
      {"unreadable screen file", {"node.cfg"}, true,
       " The failure not logged: Error 71, The drive was not ready. Check the drive! (Input/output error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDir node;
    ScopedMount disk("tavolen-test", node.root, "tmpfs", 0, "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (root only)";
    std::filesystem::create_directory(node.root / "drop");
    node.screen_list_lines[1] = "bad.rip       The unreadable one";
    node.write_files();
    node.write("harbour.rip", "!|*|c0F|L00001010|#|#|#\r\n");
    node.write("bad.rip", "");
    ScopedMount bad_disk("/proc/self/mem", node.root / "bad.rip", nullptr, MS_BIND, nullptr);
    ASSERT_TRUE(bad_disk.mounted());
    fill_disk(node.root);
    CallerSession session;
    PortWatch watch(session);
    session.start(node.launch(c.arguments));
    if (c.remote) {
      reach_menu(session);
      session.send("S");
      ASSERT_TRUE(press(session, chooser_end, "B"));
    }
    auto status = session.wait_exit(seconds(15));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->is(255)) << status->text();
    std::string failed = " Error 61 while writing KORVENDA.ERR (No space left on device: " +
                         (node.root / "KORVENDA.ERR").string() + "); the failure could not be logged.\n";
    EXPECT_NE(session.console_output().find(failed + c.not_logged), std::string::npos) << session.console_output();
    EXPECT_FALSE(node.exists("KORVENDA.ERR")) << "an empty log was left behind";
    if (c.remote) {
      EXPECT_EQ(session.received(), query + menu_screen + chooser_screen(unreadable) + reset + "\f\r\n!|*\r\n");
    } else {
      EXPECT_EQ(session.received(), "");
    }
    watch.expect_released();
  }
}

// Root writes anywhere, so as root the door runs as an unprivileged user for this test.
TEST(FaultEndToEnd, AnErrorLogInAReadOnlyDirectoryEndsWith255) {
  NodeDir node;
  node.write_files();
  caller::DoorLaunch launch = node.launch({"nothere.cfg"});
  if (!run_door_unprivileged(launch, node)) GTEST_SKIP() << "root writes into a read-only directory, and setpriv is missing";
  ::chmod(node.root.c_str(), 0555);
  CallerSession session;
  session.start(launch);
  auto status = session.wait_exit(seconds(15));
  ::chmod(node.root.c_str(), 0755);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->is(255)) << status->text();
  EXPECT_NE(session.console_output().find(" Error 70 while writing KORVENDA.ERR"), std::string::npos)
      << session.console_output();
  EXPECT_NE(session.console_output().find(" The failure not logged: Error 53, File Not Found."), std::string::npos);
  EXPECT_FALSE(node.exists("KORVENDA.ERR"));
}

// A link planted as the usage log is not written through: its failure goes to the trap and is logged,
// and the file it points at is untouched.
TEST(FaultEndToEnd, AUsageLogThatIsALinkGoesToTheTrapAndItsTargetIsUntouched) {
  NodeDir node;
  node.write_files();
  node.write("precious", "kept\n");
  ASSERT_EQ(::symlink((node.root / "precious").c_str(), (node.root / "TAVOLEN.ERR").c_str()), 0);
  CallerSession session;
  session.start(node.launch({}));
  auto status = session.wait_exit(seconds(15));
  ASSERT_TRUE(status && status->is(0));
  EXPECT_EQ(node.read("KORVENDA.ERR"), "ERROR  75 Occured at  on \r\n Path/File Access error.\r\n" + advice + "\r\n");
  EXPECT_EQ(node.read("precious"), "kept\n");
  EXPECT_EQ(session.received(), "");
}

// --- Screen files that cannot be read ---

// A screen file "bad.rip" that cannot be read, as a case makes it in the node directory.
struct UnreadableScreen {
  const char* what;
  std::function<bool(const NodeDir&)> make;  // makes "bad.rip" in the node directory; false: not here
  int failure;
  const char* message;
  bool unprivileged;  // the door runs as an unprivileged user, whom permissions refuse
};

// A file whose reads fail as a bad disk's do (`bound` keeps the mount until the case is done), and a file
// without read permission.
std::vector<UnreadableScreen> unreadable_screens(std::unique_ptr<ScopedMount>& bound) {
  return {
      {"a file whose reads fail",
       [&](const NodeDir& n) {
         n.write("bad.rip", "");
         bound = std::make_unique<ScopedMount>("/proc/self/mem", n.root / "bad.rip", nullptr, MS_BIND, nullptr);
         return bound->mounted();
       },
       71, " The drive was not ready. Check the drive!", false},
      {"a file without read permission",
       [](const NodeDir& n) {
         n.write("bad.rip", "!|*\r\n");
         return true;
       },
       70, " Permission Denied.", true},
  };
}

// Runs a session for each unreadable screen, the sysop offering pictures to callers without RIPscrip
// where `offer_pictures` says, whose caller, led by `pick_bad_screen`, picks it as screen B: the door
// ends with 0 after `caller_gets`, logs the case's failure and leaves the port as found.
void expect_each_trapped(bool offer_pictures, const std::function<void(CallerSession&)>& pick_bad_screen,
                         const std::string& caller_gets) {
  std::unique_ptr<ScopedMount> bound;
  for (const UnreadableScreen& c : unreadable_screens(bound)) {
    SCOPED_TRACE(c.what);
    NodeDir node;
    node.screen_list_lines[1] = "bad.rip       The unreadable one";
    node.write_files();
    if (!c.make(node)) continue;  // binding a file over another needs root
    caller::DoorLaunch launch = node.launch();
    if (offer_pictures) launch.environment.push_back({"TAVOLEN_WITHOUT_RIP", "pictures"});
    if (c.unprivileged && !run_door_unprivileged(launch, node)) continue;  // root reads anything
    if (c.unprivileged) ::chmod((node.root / "bad.rip").c_str(), 0);
    CallerSession session;
    PortWatch watch(session);
    if (c.unprivileged && ::geteuid() == 0) ::chmod(session.port_path().c_str(), 0666);  // the caller's line
    session.start(launch);
    pick_bad_screen(session);
    auto status = session.wait_exit(seconds(15));
    ASSERT_TRUE(status && status->is(0));
    EXPECT_EQ(session.received(), caller_gets);
    std::string log = node.read("KORVENDA.ERR");
    EXPECT_TRUE(log.starts_with("ERROR  " + std::to_string(c.failure) + " Occured at ")) << log;
    EXPECT_TRUE(log.ends_with(std::string(c.message) + "\r\n" + advice + "\r\n")) << log;
    watch.expect_released();
    bound.reset();
  }
}

TEST(FaultEndToEnd, AScreenFileThatCannotBeReadGoesToTheTrapWithItsExactBytes) {
  expect_each_trapped(
      false,
      [](CallerSession& session) {
        reach_menu(session);
        session.send("S");
        ASSERT_TRUE(press(session, chooser_end, "B"));
      },
      query + menu_screen + chooser_screen(unreadable) + reset + trap_bytes);
}

// A caller without RIPscrip, offered pictures: the trap clears the screen to black as a text screen does and
// sends no RIPscrip window reset, which the terminal would show as text before the notice.
TEST(FaultEndToEnd, AScreenThatCannotBeReadInATextSessionEndsWithTheNoticeAndNoWindowReset) {
  ScreenList screens;
  for (int k = 1; k <= 20; ++k) screens[k] = {"No Screen Here Yet", "Screen " + std::to_string(k)};
  screens[1].file_name = "harbour.rip";
  screens[2] = {"bad.rip", unreadable};
  const TextCharset utf8 = TextCharset::utf8;
  const std::string menu = text_opening() + text_main_menu(utf8);
  const std::string chooser = text_opening() + text_chooser(screens, utf8);
  const std::string notice = "\r\nAn Error Has Occured! Please Notify Sysop!\r\n\r\n";
  expect_each_trapped(
      true,
      [&](CallerSession& session) {
        ASSERT_TRUE(session.wait_for(caller::marks::attributes_query, seconds(10)));
        session.send("\033[?1;2c");  // xterm: block art, UTF-8
        ASSERT_TRUE(press(session, menu, "S"));
        ASSERT_TRUE(press(session, chooser, "B"));
      },
      query + terminal_questions() + menu + chooser + text_opening() + text_closing_opening() + notice);
}

TEST(FaultEndToEnd, ADirectoryNamedLikeTheScreenFileIsNoScreenAndTheChooserComesBack) {
  NodeDir node;
  node.screen_list_lines[1] = "bad.rip       A directory";
  node.write_files();
  std::filesystem::create_directory(node.root / "bad.rip");
  CallerSession session;
  session.start(node.launch());
  reach_menu(session);
  session.send("S");
  ASSERT_TRUE(press(session, chooser_end, "B"));
  ASSERT_TRUE(press(session, chooser_end, "X"));
  ASSERT_TRUE(press(session, menu_end, "Q"));
  auto status = session.wait_exit(seconds(15));
  ASSERT_TRUE(status && status->is(0));
  std::string chooser = chooser_screen("A directory");
  EXPECT_EQ(session.received(), query + menu_screen + chooser + reset + chooser + reset + menu_screen + closing_lines);
  EXPECT_FALSE(node.exists("KORVENDA.ERR"));
}

// --- The caller hangs up at each screen ---

struct HangUpStep {
  const char* where;
  std::vector<std::pair<std::string, std::string>> script;  // wait for the first, then send the second
  std::string hang_up_at;                                   // hang up once this has arrived
  int within_seconds = 3;                                   // the door has ended this soon after
};

TEST(FaultEndToEnd, TheCallerHangsUpAtEachScreen) {
  const HangUpStep steps[] = {
      {"the main menu", {}, "!|1K|*|w0J0B1R0F00\r\n"},
      {"the chooser", {{menu_end, "S"}}, "Choose A    Screen"},
      {"a screen file", {{menu_end, "S"}, {chooser_end, "A"}}, "!|*|c0F|L00001010|#|#|#\r\n"},
      {"the credits", {{menu_end, "R"}}, "RIP By Vorn\\!<>|Y02000400\r\n"},
      {"the Enter prompt", {{menu_end, "R"}}, "!|1K\r\n"},
      // The refusal's pause watches the keyboard and the events; the link reports the lost carrier at the
      // first send after it, so this run ends once the four seconds are over.
      {"the refusal", {}, "Capability Query.\r\n", 4 + 3},
  };
  for (const HangUpStep& step : steps) {
    SCOPED_TRACE(step.where);
    NodeDir node;
    node.write_files();
    CallerSession session;
    PortWatch watch(session);
    session.start(node.launch());
    ASSERT_TRUE(session.wait_for(query, seconds(10)));
    if (std::string(step.where) != "the refusal") session.send("RIPSCRIP015400");
    for (const auto& [wait, key] : step.script) ASSERT_TRUE(press(session, wait, key));
    ASSERT_TRUE(session.wait_for(step.hang_up_at, seconds(10)));
    auto hung_up_at = caller::Clock::now();
    session.hang_up();
    auto status = session.wait_exit(seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->is(0)) << status->text();
    EXPECT_LT(caller::Clock::now() - hung_up_at, std::chrono::seconds(step.within_seconds));
    EXPECT_NE(session.console_output().find(carrier_line), std::string::npos) << session.console_output();
    EXPECT_FALSE(node.exists("KORVENDA.ERR"));
    watch.expect_released();
  }
}

// --- Stop signals at every wait ---

struct Wait {
  const char* where;
  bool answers;                                             // the caller answers the query
  std::vector<std::pair<std::string, std::string>> script;  // wait for the first, then send the second
  std::string reached;                                      // the door waits once this has arrived
  bool held_send = false;  // a screen of 16 MiB that the caller stops taking: the door waits in a send
};

TEST(FaultEndToEnd, SignalsAtEveryWaitLeaveTheTerminalsAsFoundAndNoProcessBehind) {
  const Wait waits[] = {
      {"the RIP window", false, {}, query},
      {"the key wait of the menu", true, {}, menu_end},
      {"the Enter wait", true, {{menu_end, "R"}}, enter_prompt},
      {"the refusal pause", false, {}, refusal_end},
      {"a send the caller does not take", true, {{menu_end, "S"}, {chooser_end, "A"}}, "!|c0F|L0000", true},
  };
  const std::pair<int, int> signals[] = {{SIGHUP, 0}, {SIGTERM, 128 + SIGTERM}, {SIGINT, 128 + SIGINT}};
  for (const Wait& wait : waits) {
    for (const auto& [signal_number, expected_status] : signals) {
      SCOPED_TRACE(std::string(wait.where) + ", signal " + std::to_string(signal_number));
      NodeDir node;
      node.write_files();
      if (wait.held_send) {
        std::ofstream screen(node.root / "harbour.rip", std::ios::binary);
        const std::string line = "!|c0F|L00001010" + std::string(1000, 'x') + "|#\r\n";
        for (int i = 0; i < 16 * 1024; ++i) screen << line;
      }
      CallerSession session;
      PortWatch watch(session);
      caller::DoorLaunch launch = node.launch();
      launch.console = caller::ConsoleMode::terminal;
      launch.environment.push_back({"TERM", "xterm"});
      session.start(launch);
      ConsoleWatch console(session.pid());
      ASSERT_TRUE(session.wait_for(query, seconds(10)));
      if (wait.answers) session.send("RIPSCRIP015400");
      for (const auto& [text, key] : wait.script) ASSERT_TRUE(press(session, text, key));
      if (wait.reached != query) {
        ASSERT_TRUE(session.wait_for(wait.reached, seconds(10)));
      }
      if (wait.held_send) {
        std::this_thread::sleep_for(Millis(300));  // nothing is read: the line fills and the send waits
      } else {
        session.pump_for(Millis(100));  // the door is in its wait now
      }
      auto signalled_at = caller::Clock::now();
      ASSERT_EQ(::kill(session.pid(), signal_number), 0);
      auto status = session.wait_exit(seconds(10));
      ASSERT_TRUE(status.has_value());
      EXPECT_TRUE(status->is(expected_status)) << status->text();
      EXPECT_LT(caller::Clock::now() - signalled_at, std::chrono::seconds(5)) << "the door did not end at once";
      console.expect_as_found();
      watch.expect_released();
    }
  }
}

// --- Many nodes at once ---

// A whole session's script and the bytes its caller must receive.
std::string whole_session(CallerSession& session) {
  if (!session.wait_for(query, seconds(60))) return "no query";
  session.send("RIPSCRIP015400");
  const std::pair<const std::string*, const char*> script[] = {
      {&menu_end, "S"}, {&chooser_end, "a"}, {&enter_prompt, "\r"}, {&chooser_end, "X"}, {&menu_end, "Q"}};
  for (const auto& [wait, key] : script) {
    if (!press(session, *wait, key, Millis(500))) return std::string("no ") + key;
  }
  auto status = session.wait_exit(seconds(60));
  if (!status || !status->is(0)) return status ? status->text() : "no end";
  return session.received();
}

TEST(FaultEndToEnd, SixtyFourNodesAtOnceInOneDirectory) {
  constexpr int nodes = 64;
  NodeDir node;
  node.write_files();
  for (int n = 0; n < nodes; ++n) {
    std::string drop = "drop" + std::to_string(n);
    std::filesystem::create_directory(node.root / drop);
    node.write("node" + std::to_string(n) + ".cfg", node.root.string() + "/" + drop + "\r\nunused\r\n");
    if (n % 2 == 0) std::filesystem::copy_file(node.root / "drop/door.sys", node.root / drop / "door.sys");
  }
  std::vector<std::unique_ptr<CallerSession>> sessions;
  for (int n = 0; n < nodes; ++n) {
    sessions.push_back(std::make_unique<CallerSession>());
    sessions.back()->start(node.launch({"node" + std::to_string(n) + ".cfg"}));
  }
  std::vector<std::string> received(nodes);
  std::vector<std::thread> callers;
  for (int n = 0; n < nodes; ++n) {
    callers.emplace_back([&, n] {
      CallerSession& session = *sessions[static_cast<std::size_t>(n)];
      if (n % 2 == 0) {
        received[static_cast<std::size_t>(n)] = whole_session(session);
      } else {
        auto status = session.wait_exit(seconds(60));
        received[static_cast<std::size_t>(n)] = status && status->is(0) ? session.received() : "no end";
      }
    });
  }
  for (std::thread& caller_thread : callers) caller_thread.join();

  const std::string harbour = reset + "!|*|c0F|L00001010|#|#|#\r\n" + enter_prompt;
  const std::string whole = query + menu_screen + chooser_screen() + harbour + chooser_screen() + reset +
                            menu_screen + closing_lines;
  for (int n = 0; n < nodes; ++n) {
    EXPECT_EQ(received[static_cast<std::size_t>(n)], n % 2 == 0 ? whole : "") << "node " << n;
  }
  const std::string entry = "ERROR  53 Occured at  on \r\n File Not Found.\r\n" + advice + "\r\n";
  std::string expected_log;
  for (int n = 0; n < nodes / 2; ++n) expected_log += entry;
  EXPECT_EQ(node.read("KORVENDA.ERR"), expected_log);
}

}  // namespace
}  // namespace tavolen::e2e
