// The sysop's first hour, end to end: the console on a real terminal (read back through a terminal
// emulation), the command-line flags, a caller's port that cannot be opened, and the transcript's
// opening and closing lines.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "door_node.h"
#include "node_dir.h"
#include "startup/drop_file.h"
#include "virtual_terminal.h"

namespace tavolen::e2e {
namespace {

using caller::CallerSession;
using caller::ConsoleMode;
using caller::Millis;
using fake::menu_end;

// What the sysop's terminal shows once the door has sent what it sends within `settle`.
void catch_up(CallerSession& session, VirtualTerminal& terminal, Millis settle = Millis(300)) {
  session.pump_for(settle);
  terminal.follow(session.console_output());
}

// A caller whose drop file says RIP, so that the door goes straight to the main menu.
caller::DoorLaunch menu_launch(NodeDir& node, ConsoleMode console, unsigned short rows, unsigned short columns = 80) {
  // The entry has to be set before write_files(), which puts the drop file on disk. Tests that
  // start from here can wait for menu_end without answering anything first.
  node.drop_lines[20] = "RIP";
  node.write_files();
  caller::DoorLaunch launch = node.launch();
  launch.console = console;
  // These sizes are what the door is told about its terminal. The VirtualTerminal that a test
  // reads back must be built with the same rows and columns, or its rows would not match what the
  // door painted.
  launch.console_rows = rows;
  launch.console_columns = columns;
  return launch;
}

// The status lines as they stand on `screen`: the top one on row 1, the bottom one on row `bottom`.
void expect_status_lines(const std::vector<std::string>& screen, int bottom, const std::string& picture) {
  // `bottom` counts rows from 1 while `screen` is indexed from 0, so this check keeps
  // screen[bottom - 1] in range. A fatal failure here returns from this helper only; the calling
  // test goes on.
  ASSERT_GE(static_cast<int>(screen.size()), bottom);
  EXPECT_TRUE(screen[0].starts_with(" Tavolen v1.20")) << picture;
  // The clock's value changes from run to run, so only its ending is compared.
  EXPECT_TRUE(screen[0].ends_with(" a.m.") || screen[0].ends_with(" p.m.")) << picture;
  const std::string& status = screen[bottom - 1];
  EXPECT_TRUE(status.starts_with(" Caller: Ada Quill")) << picture;
  EXPECT_NE(status.find("Security: 30"), std::string::npos) << picture;
  EXPECT_NE(status.find("Baud: 38400"), std::string::npos) << picture;
  EXPECT_NE(status.find("TL: 60"), std::string::npos) << picture;
}

// Each case compares two pictures of the same page: the alternate screen while the door waits at
// its menu, and the normal screen with its scrollback once the door has ended.
TEST(ConsoleEndToEnd, BothStatusLinesArePaintedAndTheLastPageStaysAfterTheDoorEnds) {
  struct Case {
    unsigned short rows;
    ConsoleMode console;
    const char* what;
  };
  const Case cases[] = {
      {24, ConsoleMode::terminal, "80x24, the door's own terminal"},
      {25, ConsoleMode::terminal, "80x25, the door's own terminal"},
      {24, ConsoleMode::named_terminal, "80x24, named by TAVOLEN_CONSOLE"},
      {25, ConsoleMode::named_terminal, "80x25, named by TAVOLEN_CONSOLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDir node;
    CallerSession session;
    VirtualTerminal terminal(c.rows, 80);
    session.start(menu_launch(node, c.console, c.rows));
    ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
    // menu_end is seen on the caller's side of the session. The console is a separate stream, so
    // it gets its own time to settle before the screen is read.
    catch_up(session, terminal);
    EXPECT_TRUE(terminal.on_alternate_screen());
    std::vector<std::string> painted = terminal.screen();
    expect_status_lines(painted, c.rows, terminal.picture());
    // row_containing() counts rows from 1 and gives 0 when no row holds the text, so "not 0" means
    // found.
    EXPECT_NE(row_containing(painted, "Displaying Main Menu to caller. Waiting for command."), 0) << terminal.picture();

    ASSERT_TRUE(session.send("Q"));
    auto status = session.wait_exit(seconds(5));
    // The status is optional, so it is tested for a value before is(0) looks inside it.
    ASSERT_TRUE(status && status->is(0));
    terminal.follow(session.console_output());
    EXPECT_FALSE(terminal.on_alternate_screen());
    // The last page, as it was painted, is now on the normal screen and in its scrollback, ending with the
    // bottom status line on the screen's last row but one (the last row is for the shell's prompt).
    std::vector<std::string> after = terminal.history();
    // This is a row number within the whole history, scrollback included, so it can be larger than
    // the screen's height.
    int bottom = row_containing(after, " Caller: Ada Quill");
    // A full page must end at `bottom`. With fewer rows above it, the slice taken below would
    // begin before the start of `after`.
    ASSERT_GE(bottom, c.rows) << terminal.picture();
    // row_text() counts from 1 as well: on 24 rows this reads row 23, the last but one, and
    // compares it with the status line found in the history.
    EXPECT_EQ(terminal.row_text(c.rows - 1), after[bottom - 1]) << terminal.picture();
    // Cuts out the page that ends at `bottom`. With 24 rows and bottom at 30, the slice is indexes
    // 6 to 29, so the top status line lands at index 0 and the bottom one at index 23, as
    // expect_status_lines() needs.
    expect_status_lines({after.begin() + (bottom - c.rows), after.begin() + bottom}, c.rows, terminal.picture());
    EXPECT_NE(row_containing(after, "Displaying Main Menu to caller. Waiting for command."), 0) << terminal.picture();
  }
}

TEST(ConsoleEndToEnd, EveryWayOutLeavesTheConsolesLastLinesReadable) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> expected;  // rows that the terminal shows after the door has ended
    // True for a door that would otherwise wait at its menu: the test signals it there. The other
    // cases end by themselves.
    bool stop_at_menu;
  };
  // Each expected text needs to be only part of a row. "Looked for /" stops at the slash because
  // the rest of the path depends on where the node directory was made.
  const Case cases[] = {
      {"usage error", {},
       {" Usage Example: TAVOLEN Config.CFG", " Error 201.",
        " Looked for the configuration file's name: none given (see tavolen --help)"},
       false},
      {"missing configuration file", {"nothere.cfg"},
       {"            File Not Found.", "            Please check config file and documentation for proper setup.",
        "            Looked for /", "An Error Has Occured! Please Notify Sysop!"},
       false},
      {"signal", {"node.cfg"}, {" Stopped by signal 15, returning to BBS."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDir node;
    CallerSession session;
    VirtualTerminal terminal(24, 80);
    caller::DoorLaunch launch = menu_launch(node, ConsoleMode::terminal, 24);
    // Replaces the arguments that menu_launch() chose, keeping just the program, so that the usage
    // error case really runs with no argument at all.
    launch.argv = {TAVOLEN_BINARY};
    launch.argv.insert(launch.argv.end(), c.arguments.begin(), c.arguments.end());
    session.start(launch);
    if (c.stop_at_menu) {
      ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
      session.pump_for(Millis(200));
      ::kill(session.pid(), SIGTERM);
    }
    auto status = session.wait_exit(seconds(10));
    // Only the fact that the door ended is checked here, not its status, since the cases end in
    // different ways.
    ASSERT_TRUE(status.has_value());
    terminal.follow(session.console_output());
    EXPECT_FALSE(terminal.on_alternate_screen());
    // The history is searched rather than the screen, so a line that has scrolled off the top
    // still counts as readable.
    std::vector<std::string> shown = terminal.history();
    for (const std::string& line : c.expected) EXPECT_NE(row_containing(shown, line), 0) << line << "\n" << terminal.picture();
  }
}

TEST(ConsoleEndToEnd, AResizeRepaintsAndATerminalTooSmallGetsANotice) {
  NodeDir node;
  CallerSession session;
  VirtualTerminal terminal(25, 80);
  session.start(menu_launch(node, ConsoleMode::terminal, 25));
  ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
  catch_up(session, terminal);
  expect_status_lines(terminal.screen(), 25, terminal.picture());

  struct Step {
    unsigned short rows;
    unsigned short columns;
  };
  // Starting from 80x25, the steps go one row smaller, then below the minimum, then above it in
  // both directions, and back to 80x24. This covers recovery from the notice as well as shrinking
  // from a larger size.
  for (Step step : {Step{24, 80}, Step{20, 70}, Step{30, 100}, Step{24, 80}}) {
    SCOPED_TRACE(std::to_string(step.columns) + "x" + std::to_string(step.rows));
    // The emulation changes size before the door is told, so that the repaint is interpreted at
    // the new size.
    terminal.resize(step.rows, step.columns);
    ASSERT_TRUE(session.resize_console(step.rows, step.columns));
    catch_up(session, terminal, Millis(400));
    std::vector<std::string> shown = terminal.screen();
    // One short dimension is enough for the notice. The expected text can name 70x20 outright
    // because only that step comes here; it gives columns first, while Step holds rows first.
    if (step.rows < 24 || step.columns < 80) {
      EXPECT_EQ(shown[0], "Tavolen needs an 80x24 terminal for its console; this one is 70x20.");
      // The notice must stand alone: anything left over from the earlier page on a lower row fails
      // here.
      for (std::size_t row = 1; row < shown.size(); ++row) EXPECT_EQ(shown[row], "") << terminal.picture();
    } else {
      // The page is at most 25 rows high. On 30 rows the bottom status line is therefore expected
      // on row 25, and on 24 rows it is on row 24.
      expect_status_lines(shown, std::min<int>(step.rows, 25), terminal.picture());
    }
  }
  ASSERT_TRUE(session.send("Q"));
  ASSERT_TRUE(session.wait_exit(seconds(5)));
}

TEST(ConsoleEndToEnd, ATerminalTooSmallStillGetsTheLastPageAtTheEnd) {
  NodeDir node;
  CallerSession session;
  VirtualTerminal terminal(20, 60);
  session.start(menu_launch(node, ConsoleMode::terminal, 20, 60));
  ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
  catch_up(session, terminal);
  // The notice has 67 characters and a row holds 60, so only the part up to "this one is" can be
  // compared on row 1.
  EXPECT_EQ(terminal.row_text(1).substr(0, 60), std::string("Tavolen needs an 80x24 terminal for its console; this one is 60x20.").substr(0, 60));
  ASSERT_TRUE(session.send("Q"));
  ASSERT_TRUE(session.wait_exit(seconds(5)));
  terminal.follow(session.console_output());
  // The 80-column rows wrap on 60 columns, but every line is there to read.
  EXPECT_NE(row_containing(terminal.history(), "Displaying Main Menu to caller."), 0) << terminal.picture();
}

// The door run with `arguments` in `node`, its standard output captured (or on a terminal).
struct FlagRun {
  // Callers test this for a value before they use it, since waiting for the exit can run out of
  // time.
  std::optional<caller::ExitStatus> status;
  std::string output;
};

// Writes no files itself: a test that needs the node's files calls write_files() first. The output
// is read after the wait for the exit, so it includes what the door printed last, and it is copied
// into the result because the session ends with this function.
FlagRun run_flags(const NodeDir& node, std::vector<std::string> arguments, ConsoleMode console) {
  CallerSession session;
  caller::DoorLaunch launch = node.launch(std::move(arguments));
  launch.console = console;
  session.start(launch);
  FlagRun run;
  run.status = session.wait_exit(seconds(10));
  run.output = session.console_output();
  return run;
}

TEST(CommandLineFlags, HelpAndVersionPrintAndTouchNothing) {
  const std::vector<std::string> help_words = {
      "Usage: tavolen CONFIG-FILE", "TAVOLEN_COM1", "TAVOLEN_COM4", "TAVOLEN_CONSOLE", "TAVOLEN_LINE_ENDS=lf|crlf",
      "TAVOLEN_STALL_SECONDS", "\"stdio\"", "\"fd:N\"", "\"telnet:N\"", "Exit status:", "128+N", "255",
      "docs/sysop-guide.md", "/usr/share/doc/tavolen/sysop-guide.md", "man tavolen"};
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  };
  // The last case names a configuration file after the flag, to show that --help still wins and no
  // session starts.
  const Case cases[] = {{{"--help"}, true}, {{"-h"}, true}, {{"--version"}, false}, {{"--help", "node.cfg"}, true}};
  for (const Case& c : cases) {
    // Both kinds of output are tried because a terminal is where the door would normally paint its
    // console; the flags must give plain text there too.
    for (ConsoleMode console : {ConsoleMode::capture, ConsoleMode::terminal}) {
      SCOPED_TRACE(c.arguments.front() + (console == ConsoleMode::terminal ? " on a terminal" : " to a pipe"));
      NodeDir node;
      node.write_files();
      FlagRun run = run_flags(node, c.arguments, console);
      ASSERT_TRUE(run.status && run.status->is(0));
      std::string output = run.output;
      if (console == ConsoleMode::terminal) {
        EXPECT_EQ(output.find('\x1b'), std::string::npos) << "the console painter ran";
        // A terminal turns each "\n" into "\r\n". Erasing one character at the match drops the
        // "\r" and keeps the "\n", so every pass removes one pair and the loop ends. The text can
        // then be compared with the same strings as the captured output.
        for (std::size_t at; (at = output.find("\r\n")) != std::string::npos;) output.erase(at, 1);
      }
      if (c.help) {
        for (const std::string& word : help_words) EXPECT_NE(output.find(word), std::string::npos) << word;
      } else {
        EXPECT_EQ(output, "Tavolen 1.20\n");
      }
      // An error log under either name would mean that the door had gone past the flag and tried
      // to start.
      EXPECT_FALSE(node.exists("KORVENDA.ERR"));
      EXPECT_FALSE(node.exists("TAVOLEN.ERR"));
    }
  }
}

TEST(CommandLineFlags, EveryOtherArgumentIsStillAConfigurationFile) {
  // Near misses of the real flags: other letter case, one letter too many, and no dashes. Flags
  // are matched exactly, so each of these is taken as a file name.
  for (const char* argument : {"--HELP", "-H", "--versions", "help"}) {
    SCOPED_TRACE(argument);
    NodeDir node;
    node.write_files();
    FlagRun run = run_flags(node, {argument}, ConsoleMode::capture);
    ASSERT_TRUE(run.status && run.status->is(0));
    // Nothing stands between "at " and " on ", nor after it: the record has neither time nor date
    // when the configuration file itself is missing. Compare the port failures below, where both
    // are filled in.
    EXPECT_TRUE(node.read("KORVENDA.ERR").starts_with("ERROR  53 Occured at  on \r\n File Not Found.\r\n"));
  }
}

// Today's date line, as the door writes it into the error log.
std::string todays_date_line() {
  std::time_t now = std::time(nullptr);
  char text[16];
  // The text takes ten characters and a terminating null, which fits the 16 bytes. date_line_for()
  // then turns it into the form used in the log.
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
  return date_line_for(text);
}

TEST(PortFailuresEndToEnd, APortThatCannotBeOpenedIsLoggedAndNamedInsteadOfTestedForRip) {
  struct Case {
    const char* what;
    std::string setting;  // TAVOLEN_COM1; empty: a file that the door may not open
    int number;
    std::string message;
    // A '%' stands for the path of the locked file, which is known only once the node directory
    // exists.
    std::string detail;
  };
  const Case cases[] = {
      {"missing device", "/nonexistent/ttyUSB0", 53, "File Not Found.",
       "Looked for COM1 at /nonexistent/ttyUSB0: No such file or directory"},
      {"typo", "stdio-typo", 68, "The drive you named is unavailable.",
       "Looked for TAVOLEN_COM1=stdio-typo: not a device path, \"stdio\", \"fd:N\" or \"telnet:N\""},
      {"no permission", "", 70, "Permission Denied.", "Looked for COM1 at %: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDir node;
    node.write_files();
    caller::DoorLaunch launch = node.launch();
    // Moves the session's own port to another variable, so that TAVOLEN_COM1 carries only the
    // setting pushed further down.
    launch.port_variable = "TAVOLEN_UNUSED_PORT";
    // The cases are const, and the last one gets its path per run, so setting and detail are
    // worked on as copies.
    std::string setting = c.setting;
    std::string detail = c.detail;
    if (setting.empty()) {
      // A device that this user may not open: mode 0 keeps out everyone but root, and root runs the door
      // as nobody, who may write the logs of a node directory open to all.
      setting = (node.root / "ttyLOCKED").string();
      node.write("ttyLOCKED", "");
      ::chmod(setting.c_str(), 0);
      detail.replace(detail.find('%'), 1, setting);
      if (::geteuid() == 0) {
        // Skipping leaves the whole test, not just this pass. The case is last in the table, so
        // the other two have been checked by then.
        if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "root opens any device, and setpriv is missing";
        std::filesystem::permissions(node.root, std::filesystem::perms::all);
        // The files were made by root, so they are opened to the user that the door will run as.
        // ttyLOCKED is left out of the list on purpose: it must keep mode 0 for the open to fail.
        for (const char* name : {"NODE.CFG", "FILELIST.DAT", "drop", "drop/door.sys"}) {
          std::filesystem::permissions(node.root / name, std::filesystem::perms::all);
        }
        // The words go in front of the door's own path, as setpriv runs the command that follows
        // its options. It replaces itself with that command, so the exit status seen below is the
        // door's.
        launch.argv.insert(launch.argv.begin(),
                           {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
      }
    }
    launch.environment.push_back({"TAVOLEN_COM1", setting});
    CallerSession session;
    session.start(launch);
    auto status = session.wait_exit(seconds(10));
    // A port that cannot be opened still ends with status 0; the failure is told by the log and
    // the console.
    ASSERT_TRUE(status && status->is(0)) << session.console_output();
    std::string advice = "Please check config file and documentation for proper setup.";
    // "ERROR  N Occured at  H:MM a.m. on <date>": the session's start time has been read.
    std::string log = node.read("KORVENDA.ERR");
    std::string record = "ERROR  " + std::to_string(c.number) + " Occured at  ";
    EXPECT_TRUE(log.starts_with(record)) << log;
    // The time is whatever stands between the fixed opening and the first " on ". From "ERROR  53
    // Occured at  9:05 a.m. on ..." it is "9:05 a.m.".
    std::size_t on = log.find(" on ");
    ASSERT_NE(on, std::string::npos) << log;
    std::string time = log.substr(record.size(), on - record.size());
    EXPECT_TRUE(time.ends_with(" a.m.") || time.ends_with(" p.m.")) << log;
    EXPECT_NE(time.find(':'), std::string::npos) << log;
    // Comparing the whole rest of the log proves that it holds one record and nothing more. The
    // detail line is not part of it; that is looked for on the console only.
    EXPECT_EQ(log.substr(on), " on " + todays_date_line() + "\r\n " + c.message + "\r\n " + advice + "\r\n\r\n");
    std::string indent(12, ' ');
    // Joined into one string so that the three lines must follow each other directly, each
    // indented by twelve spaces.
    std::string lines = "\n" + indent + c.message + "\n" + indent + advice + "\n" + indent + detail + "\n   \n";
    std::string console = session.console_output();
    EXPECT_NE(console.find(lines), std::string::npos) << console;
    EXPECT_EQ(console.find("Testing for RIP"), std::string::npos) << console;
    // The caller's side must have received nothing at all, not even a first greeting.
    EXPECT_EQ(session.received(), "");
  }
}

// True when `text` has the shape of `shape`, in which each '0' stands for any digit.
bool has_shape(const std::string& text, std::string_view shape) {
  // Equal lengths are needed before the loop, which indexes both strings with the same i.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    // A '0' in the shape demands a digit and any other character must match itself: "09:41:07: "
    // fits "00:00:00: ", while "9:41:07: " already fails on length.
    if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

TEST(TranscriptEndToEnd, EachSessionOpensAndClosesWithOneLine) {
  NodeDir node;
  node.drop_lines[20] = "RIP";
  node.write_files();
  std::filesystem::path transcript = node.root / "console.log";
  // The three runs share one node and one transcript path, so their lines collect in the same
  // file. A null `key` marks a door that is expected to end without a caller's help. A fatal
  // failure inside leaves only this lambda.
  auto run = [&](std::vector<std::string> arguments, const char* key) {
    caller::DoorLaunch launch = node.launch(std::move(arguments));
    launch.environment.push_back({"TAVOLEN_CONSOLE", transcript.string()});
    CallerSession session;
    session.start(launch);
    if (key) {
      ASSERT_TRUE(session.wait_for(menu_end, seconds(5)));
      session.pump_for(Millis(200));
      session.send(key);
    }
    ASSERT_TRUE(session.wait_exit(seconds(10)));
  };
  // The order matters: the marks, openings and endings expected below are listed in the order of
  // these calls.
  run({"node.cfg"}, "Q");
  run({"nothere.cfg"}, nullptr);
  run({}, nullptr);
  std::string text = node.read("console.log");
  std::vector<std::string> lines;
  std::vector<std::string> marks;  // each session's mark, in order
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    // "[node 0] " once DOOR.SYS line 4 was read, "[pid N] " for a door that ended before.
    std::string line = text.substr(start, end - start);
    std::size_t close = line.find("] ");
    ASSERT_TRUE(line.starts_with("[node ") || line.starts_with("[pid ")) << line;
    ASSERT_NE(close, std::string::npos) << line;
    // The mark includes the bracket and the space after it. In "[node 0] === ..." the bracket is
    // at index 7, so the mark is the first 9 characters and the line's own text starts at index 9.
    std::string mark = line.substr(0, close + 2);
    // A mark is added only when it differs from the one before. Three marks in the end therefore
    // mean three unbroken blocks; interleaved sessions would give more.
    if (marks.empty() || marks.back() != mark) marks.push_back(mark);
    lines.push_back(line.substr(close + 2));
  }
  ASSERT_EQ(marks.size(), 3u) << text;
  EXPECT_EQ(marks[0], "[node 0] ");
  EXPECT_TRUE(marks[1].starts_with("[pid ") && marks[2].starts_with("[pid ") && marks[1] != marks[2]) << text;
  const std::string opened = "=== Tavolen session ";
  const std::string closed = "=== Tavolen session ended ";
  std::vector<std::string> openings, endings;
  for (const std::string& line : lines) {
    // The closing text has to be tried first, because it begins with the whole opening text and
    // would otherwise be counted as an opening.
    if (line.starts_with(closed)) {
      // "=== Tavolen session ended HH:MM:SS: how, exit status N"
      std::string rest = line.substr(closed.size());
      ASSERT_TRUE(has_shape(rest.substr(0, 10), "00:00:00: ")) << line;
      // Searched from the end, since the description before it may contain commas of its own.
      std::size_t status = rest.rfind(", exit status ");
      ASSERT_NE(status, std::string::npos) << line;
      // The time takes 10 characters and ", exit status " takes 14. "12:30:05: the caller quit,
      // exit status 0" becomes "the caller quit; 0".
      endings.push_back(rest.substr(10, status - 10) + "; " + rest.substr(status + 14));
    } else if (line.starts_with(opened)) {
      // "=== Tavolen session YYYY-MM-DD HH:MM:SS, " then the caller
      std::string rest = line.substr(opened.size());
      EXPECT_TRUE(has_shape(rest.substr(0, 21), "0000-00-00 00:00:00, ")) << line;
      // The date, time and separators take 21 characters. The shape check above does not stop the
      // test, so the minimum keeps substr() from throwing on a shorter line.
      std::string caller = rest.substr(std::min<std::size_t>(21, rest.size()));
      // The two known texts become short labels. Anything else keeps the full line, so that a
      // failed comparison shows what was really written.
      openings.push_back(caller == "COM1: Ada Quill, security 30, speed 38400, 60 minutes left" ? "caller"
                         : caller == "no caller: the door ended before DOOR.SYS was read"     ? "none"
                                                                                            : line);
    }
  }
  // Must be fatal, as front() and back() may not be used on an empty vector.
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("=== Tavolen session 2")) << text;
  EXPECT_TRUE(lines.back().starts_with("=== Tavolen session ended")) << text;
  EXPECT_EQ(openings, (std::vector<std::string>{"caller", "none", "none"})) << text;
  // All three sessions end with status 0, the two failures included; only the words tell them
  // apart.
  EXPECT_EQ(endings, (std::vector<std::string>{"the caller quit; 0", "failure 53 (File Not Found.); 0",
                                               "usage error 201, no configuration file named; 0"}))
      << text;
  // Each session's lines stand between its own opening and closing lines.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Every opening after the first must come straight after an ending. The loop starts at 1
    // because the first line has no line before it and was checked above.
    if (lines[i].starts_with("=== Tavolen session ") && !lines[i].starts_with("=== Tavolen session ended")) {
      EXPECT_TRUE(lines[i - 1].starts_with("=== Tavolen session ended")) << text;
    }
  }
}

}  // namespace
}  // namespace tavolen::e2e
