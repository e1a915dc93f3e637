// The built door run as a BBS runs it: a node directory, a pseudo-terminal as the caller's COM port.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstdlib>

#include "door_node.h"
#include "node_dir.h"
#include "screens/credits_screen.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"

namespace tavolen::e2e {
namespace {

using fake::chooser_end;
using fake::closing_lines;
using fake::enter_prompt;
using fake::menu_end;
using fake::query;
using caller::CallerSession;

// The whole text is compared byte for byte, so its mixed breaks matter: the first sentence is
// itself split by a CR LF before "Capability Query."
const std::string refusal =
    "Your communications program does not respond to the RIP Graphics\r\nCapability Query.\r\n"
    "Your system must be capable of displaying and interpreting\r\n"
    "RIP Graphics Codes Before you can use this door.\r\nReturning you to the BBS.\r\n";

// A form feed and a RIPscrip reset line open each expected screen below, so the constant is added
// in front of the menu, chooser, harbour and credits texts.
const std::string reset = "\f\r\n!|*\r\n";

// Starts the door in `node` and answers its query like a RIPscrip 1.54 terminal.
void start_and_answer(CallerSession& session, const NodeDir& node) {
  // The files have to be on disk before the launch, because the door reads its configuration and
  // drop file as it starts.
  node.write_files();
  session.start(node.launch());
  // The answer goes out after the query has arrived, so it falls inside the time in which the door
  // listens for it.
  ASSERT_TRUE(session.wait_for(query, seconds(5)));
  session.send("RIPSCRIP015400");
}

// Runs the door in `node` to its end with no caller activity and returns the session.
void run_to_end(CallerSession& session, const NodeDir& node, std::vector<std::string> arguments = {"node.cfg"}) {
  // Passing an empty list as `arguments` starts the door with no configuration file named; leaving
  // it out names the node's own "node.cfg".
  node.write_files();
  session.start(node.launch(std::move(arguments)));
  auto status = session.wait_exit(seconds(15));
  // ASSERT_TRUE returns from the function it stands in, so this helper must stay void, and a
  // failure here ends the helper but not the test that called it.
  ASSERT_TRUE(status.has_value());
}

TEST(DoorEndToEnd, NoArgumentLogsTheUsageErrorAndExitsZero) {
  NodeDir node;
  CallerSession session;
  run_to_end(session, node, {});
  EXPECT_TRUE(session.exit_status()->is(0));
  // The usage error has a log of its own, TAVOLEN.ERR; the failures in the tests below are looked
  // for in KORVENDA.ERR.
  EXPECT_EQ(node.read("TAVOLEN.ERR"), "Error 201 has occured. .CFG File Not specified on command line\r\n");
  EXPECT_EQ(session.received(), "");
  EXPECT_NE(session.console_output().find(" Usage Example: TAVOLEN Config.CFG\n Error 201.\n"), std::string::npos);
}

TEST(DoorEndToEnd, MissingConfigurationFileIsLoggedAsFailure53) {
  NodeDir node;
  CallerSession session;
  run_to_end(session, node, {"nothere.cfg"});
  EXPECT_TRUE(session.exit_status()->is(0));
  // Nothing stands between "at" and "on" or after "on" for a failure this early, so the entry can
  // be compared whole.
  EXPECT_EQ(node.read("KORVENDA.ERR"),
            "ERROR  53 Occured at  on \r\n File Not Found.\r\n"
            " Please check config file and documentation for proper setup.\r\n\r\n");
  EXPECT_EQ(session.received(), "");
}

TEST(DoorEndToEnd, ShortFilesAreFailure62) {
  for (int which = 0; which < 2; ++which) {
    NodeDir node;
    CallerSession session;
    node.write_files();
    // With the drop directory as its one line, the configuration ends before the door has read
    // what it needs.
    if (which == 0) node.config = node.root.string() + "/drop\r\n";
    if (which == 1) node.drop_lines[35] = "";
    // The changed fields reach the disk through this second write. The cut below must follow it,
    // since writing the files again would restore the full door.sys.
    node.write_files();
    if (which == 1) {
      std::string door_sys = node.read("drop/door.sys");
      node.write("drop/door.sys", door_sys.substr(0, door_sys.size() - 2 - 2));  // 34 lines
    }
    session.start(node.launch());
    ASSERT_TRUE(session.wait_exit(seconds(15)));
    std::string log = node.read("KORVENDA.ERR");
    // The start and the end are checked apart, leaving open whatever the door puts after "on". The
    // whole log is printed when a check fails.
    EXPECT_TRUE(log.starts_with("ERROR  62 Occured at  on ")) << log;
    EXPECT_TRUE(log.ends_with("\r\n Input past end of file.\r\n"
                              " Please check config file and documentation for proper setup.\r\n\r\n"));
  }
}

TEST(DoorEndToEnd, LocalLogOnIsRefusedWithoutSending) {
  NodeDir node;
  // COM0: in the first line of door.sys marks a log-on without a modem. The refusal then goes to
  // the console, and the port must stay silent.
  node.drop_lines[1] = "COM0:";
  CallerSession session;
  run_to_end(session, node);
  EXPECT_TRUE(session.exit_status()->is(0));
  EXPECT_EQ(session.received(), "");
  EXPECT_NE(session.console_output().find("This door can only be used in conjunction with a RIP Graphics\n"
                                          "compatible terminal program. It cannot at this time be used\n"
                                          "Locally. Returning to BBS.\n"),
            std::string::npos);
}

TEST(DoorEndToEnd, ASilentTerminalIsRefusedAfterTwoWholeSeconds) {
  NodeDir node;
  CallerSession session;
  run_to_end(session, node);
  EXPECT_TRUE(session.exit_status()->is(0));
  EXPECT_EQ(session.received(), query + refusal + closing_lines);
  const auto& traffic = session.traffic();
  // This must be fatal, because front() on an empty list is undefined. Two pieces are the least
  // that can show a gap between the query and the refusal.
  ASSERT_GE(traffic.size(), 2u);
  auto query_at = traffic.front().when;
  auto refusal_at = query_at;
  for (const auto& event : traffic) {
    // A query that arrives in several pieces has offsets below its own length, so those pieces are
    // passed over and the first one at or beyond that length is taken as the refusal. If none is
    // found, refusal_at stays equal to query_at and the lower bound below fails.
    if (event.from_door && event.offset >= query.size()) {
      refusal_at = event.when;
      break;
    }
  }
  // The lower bound gives ten milliseconds of slack for the time stamps around the two seconds;
  // the upper bound leaves a second for a slow machine.
  EXPECT_GE(refusal_at - query_at, std::chrono::milliseconds(1990));
  EXPECT_LT(refusal_at - query_at, std::chrono::milliseconds(3000));
}

TEST(DoorEndToEnd, TheRipAnswerInTwoPiecesReachesTheMenuAndOthersAreRefused) {
  struct Case {
    std::vector<std::string> pieces;
    bool reaches_menu;
  };
  // The first case shows that the door joins pieces until the answer is complete. The other two
  // show that the match is case-sensitive and that the answer must come first, with no line break
  // ahead of it.
  const Case cases[] = {{{"RIPS", "CRIP015400"}, true}, {{"ripscrip015400"}, false}, {{"\r\nRIPSCRIP015400"}, false}};
  for (const Case& c : cases) {
    NodeDir node;
    node.write_files();
    CallerSession session;
    session.start(node.launch());
    ASSERT_TRUE(session.wait_for(query, seconds(5)));
    for (const std::string& piece : c.pieces) {
      session.send(piece);
      // The pause keeps the two pieces apart on the line; sent back to back they could arrive in
      // one read and the joining would go untested.
      session.pump_for(caller::Millis(150));
    }
    // A refused caller has nothing to press: the door ends by itself after its pause, which the
    // ten seconds below leave room for.
    if (c.reaches_menu) {
      EXPECT_TRUE(session.wait_for(menu_end, seconds(5)));
      session.pump_for(caller::Millis(150));
      session.send("Q");
    }
    ASSERT_TRUE(session.wait_exit(seconds(10)));
    EXPECT_EQ(session.received().find(menu_end) != std::string::npos, c.reaches_menu);
    EXPECT_TRUE(session.received().ends_with(closing_lines));
  }
}

TEST(DoorEndToEnd, AWholeSessionByteForByte) {
  NodeDir node;
  CallerSession session;
  start_and_answer(session, node);
  // Each pair is the text to wait for and the key to send then. The path goes through the chooser
  // to screen A and back, then the credits, then quits; the small "a" also checks that the chooser
  // takes lower case.
  const std::pair<const std::string*, const char*> script[] = {
      {&menu_end, "S"}, {&chooser_end, "a"}, {&enter_prompt, "\r"}, {&chooser_end, "X"},
      {&menu_end, "R"}, {&enter_prompt, "\r"}, {&menu_end, "Q"}};
  for (const auto& [wait, key] : script) {
    ASSERT_TRUE(session.wait_for(*wait, seconds(5))) << key;
    // A caller clicks once the screen is up: what comes before the door's wait is dropped.
    session.pump_for(caller::Millis(150));
    session.send(key);
  }
  auto status = session.wait_exit(seconds(10));
  ASSERT_TRUE(status && status->is(0));

  ScreenList screens;
  // The list counts from 1, so entry 1 is the chooser's A. It keeps the label "Screen 1" and gets
  // a real file name in the next statement, while the other nineteen keep the placeholder.
  for (int k = 1; k <= 20; ++k) screens[k] = {"No Screen Here Yet", "Screen " + std::to_string(k)};
  screens[1].file_name = "harbour.rip";
  const std::string menu = reset + fake::crlf_lines(main_menu_lines());
  const std::string chooser = reset + fake::crlf_lines(chooser_lines(screens));
  const std::string harbour = reset + "!|*|c0F|L00001010|#|#|#\r\n" + enter_prompt;
  const std::string credits = reset + "\r\n" + fake::crlf_lines(credits_lines_sent()) + "\r\n" + enter_prompt;
  // Leaving the chooser sends a reset of its own before the menu, which opens with another, so two
  // stand in a row there. Returning from the credits adds none.
  EXPECT_EQ(session.received(), query + menu + chooser + harbour + chooser + reset + menu + credits + menu + closing_lines);
  EXPECT_FALSE(node.exists("KORVENDA.ERR"));
}

TEST(DoorEndToEnd, CarrierLossAtTheMenuEndsPromptly) {
  NodeDir node;
  CallerSession session;
  start_and_answer(session, node);
  ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
  // The clock is read before the hang-up so that the measured time covers all of it. The wait
  // allows five seconds, so a door that is merely slow fails the two-second check and not the
  // wait.
  auto hung_up_at = caller::Clock::now();
  session.hang_up();
  auto status = session.wait_exit(seconds(5));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->is(0));
  EXPECT_LT(caller::Clock::now() - hung_up_at, std::chrono::seconds(2));
  EXPECT_NE(session.console_output().find(" Carrier Lost, Returning To BBS.\n"), std::string::npos);
  EXPECT_FALSE(node.exists("KORVENDA.ERR"));
}

TEST(DoorEndToEnd, F2OnTheLocalKeyboardGivesTheQuitBytes) {
  NodeDir node;
  node.write_files();
  CallerSession session;
  caller::DoorLaunch launch = node.launch();
  launch.console = caller::ConsoleMode::terminal;
  // The door needs to know the terminal type to recognise the escape sequence sent below as F2.
  launch.environment.push_back({"TERM", "xterm"});
  session.start(launch);
  ASSERT_TRUE(session.wait_for(query, seconds(5)));
  session.send("RIPSCRIP015400");
  ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
  session.pump_for(caller::Millis(200));
  ASSERT_TRUE(session.send_console("\033OQ"));  // F2 as an xterm sends it
  auto status = session.wait_exit(seconds(5));
  ASSERT_TRUE(status && status->is(0));
  std::size_t menu = session.received().find(menu_end);
  // The earlier wait has already found menu_end, so the position is valid. Comparing everything
  // after it shows that the key sends nothing extra to the caller.
  EXPECT_EQ(session.received().substr(menu + menu_end.size()), closing_lines);
}

}  // namespace
}  // namespace tavolen::e2e

namespace tavolen::e2e {
namespace {

// Minutes pass in seconds when the door runs under faketime at sixty times the speed.
TEST(DoorEndToEnd, AnIdleCallerIsWarnedAndTimedOut) {
  if (!std::filesystem::exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";
  NodeDir node;
  // This drop file value takes the door to the menu although the test sends no answer to the
  // query.
  node.drop_lines[20] = "RIP";
  node.write_files();
  caller::CallerSession session;
  caller::DoorLaunch launch = node.launch();
  // Putting faketime first makes it the program that is started, with the door's own command line
  // as its arguments.
  launch.argv.insert(launch.argv.begin(), {"/usr/bin/faketime", "-f", "+0 x60"});
  // faketime preloads its library ahead of a sanitized door's runtime, which the runtime must be told.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front of the added one; when the variable is unset, an empty
  // string stands in, since a std::string cannot be built from a null pointer.
  launch.environment.push_back(
      {"ASAN_OPTIONS", std::string(sanitizer_options ? sanitizer_options : "") + ":verify_asan_link_order=0"});
  session.start(launch);
  // Thirty real seconds are thirty minutes on the door's clock, ample for the warning and the
  // minute after it.
  auto status = session.wait_exit(seconds(30));
  ASSERT_TRUE(status && status->is(0));
  const std::string warning =
      "\r\n  \033[1;37mYou have another minute to execute a command, or\r\n  you will be returned to the BBS!\r\n";
  EXPECT_TRUE(session.received().ends_with(menu_end + warning + closing_lines));
  EXPECT_NE(session.console_output().find("\nCaller Inactivity Timeout!\n"), std::string::npos);
}

}  // namespace
}  // namespace tavolen::e2e
