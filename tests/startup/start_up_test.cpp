// Whole sessions from the command line to the RIP gate, over the fake platform.
#include <gtest/gtest.h>

#include "door_node.h"
#include "platform/failure.h"
#include "screens/main_menu.h"

namespace tavolen {
namespace {

using fake::DoorNode;
using Lines = std::vector<std::string>;

const std::string advice_console =
    "            Please check config file and documentation for proper setup.";
const std::string notice_console[] = {"   ", "An Error Has Occured! Please Notify Sysop!", "   "};
const std::string trap_bytes = "\f\r\n!|*\r\n\r\nAn Error Has Occured! Please Notify Sysop!\r\n\r\n";
// What a caller without RIP is sent, one line per entry; the line ends are added where the list is
// compared.
const Lines refusal = {"Your communications program does not respond to the RIP Graphics",
                       "Capability Query.", "Your system must be capable of displaying and interpreting",
                       "RIP Graphics Codes Before you can use this door.", "Returning you to the BBS."};

// The console lines of one trapped failure with a message row that has advice and beeps first.
Lines trapped_console(const std::string& message, const std::string& detail = "") {
  // The first empty line comes from the start-up, not from the trap. The beep stands before the
  // message, so this helper does not fit a row that beeps afterwards.
  Lines lines{"", "\a", "            " + message, advice_console};
  // An empty detail adds no line at all, not a blank one.
  if (!detail.empty()) lines.push_back("            " + detail);
  lines.insert(lines.end(), std::begin(notice_console), std::end(notice_console));
  return lines;
}

// A command line of nothing but blanks counts as an empty one. The error goes to TAVOLEN.ERR, a
// different file from the trap's log, which stays empty because this way out does not pass through
// the trap.
TEST(StartUp, UsageErrorLogsOneLineAndTouchesNothingElse) {
  for (const char* tail : {"", "    "}) {
    DoorNode node;
    EXPECT_EQ(node.run(tail), 0);
    EXPECT_EQ(*node.fake.files.find("TAVOLEN.ERR"),
              "Error 201 has occured. .CFG File Not specified on command line\r\n");
    EXPECT_EQ(node.console_lines(), (Lines{"", "", " Usage Example: TAVOLEN Config.CFG", " Error 201.",
                                           " Looked for the configuration file's name: none given (see tavolen --help)"}));
    EXPECT_EQ(node.fake.world.opens, 0);
    EXPECT_EQ(node.error_log(), "");
  }
}

TEST(StartUp, UsageErrorLineIsLightRed) {
  DoorNode node;
  node.run("");
  const ConsoleModel& model = node.fake.display.last;
  // Column 1 holds the blank that begins " Error 201.", so its E is in column 2. Colour 12 is
  // light red; the usage line one row up keeps the ordinary grey, 7, which shows that the colour
  // is set for the error line alone.
  EXPECT_EQ(model.cell(3, 2).byte, 'E');
  EXPECT_EQ(model.cell(3, 2).foreground, 12);
  EXPECT_EQ(model.cell(2, 2).foreground, 7);
}

// This failure comes before either the date or the time has been obtained, so the log entry has
// nothing after "at" and "on".
TEST(StartUp, MissingConfigurationFileIsFailure53WithEmptyClockAndDate) {
  DoorNode node;
  node.write_files();
  // The files are written first and one is then taken away, which is why the session below is
  // started with run_as_is on the files as they stand.
  node.fake.files.files.erase("./NODE.CFG");
  EXPECT_EQ(node.run_as_is("node.cfg"), 0);
  EXPECT_EQ(node.error_log(),
            "ERROR  53 Occured at  on \r\n File Not Found.\r\n"
            " Please check config file and documentation for proper setup.\r\n\r\n");
  EXPECT_EQ(node.console_lines(),
            trapped_console("File Not Found.", "Looked for ./NODE.CFG: No such file or directory"));
  EXPECT_EQ(node.sent(), "");
  EXPECT_EQ(node.fake.world.opens, 0);
}

// Each file is one line short of what the door reads: two lines of configuration, 35 of the drop
// file, 20 of the screen list. The drop file is tried with both CR LF and LF, since the count must
// not depend on the line end.
TEST(StartUp, ShortFilesAreFailure62) {
  struct Case {
    const char* what;
    const char* file;
    const char* content;
  };
  std::string door_sys_34;
  for (int i = 1; i <= 34; ++i) door_sys_34 += "COM1:\r\n";
  const Case cases[] = {
      {"configuration of one line", "./NODE.CFG", "C:\\BBS\\NODE1\r\n"},
      {"drop file of 34 lines", "/BBS/NODE1/DOOR.SYS", door_sys_34.c_str()},
      {"drop file of 34 LF lines", "/BBS/NODE1/DOOR.SYS", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n"
                                                      "18\n19\n20\n21\n22\n23\n24\n25\n26\n27\n28\n29\n30\n31\n32\n33\n34\n"},
      {"screen list of 19 lines", "./FILELIST.DAT", "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\nH\r\nI\r\nJ\r\nK\r\nL\r\nM\r\nN\r\nO\r\nP\r\nQ\r\nR\r\nS\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    node.write_files();
    node.fake.files.files[c.file] = c.content;
    EXPECT_EQ(node.run_as_is(), 0);
    std::string log = node.error_log();
    // Without a line end the find below would return npos and substr would throw, hiding the log's
    // real content.
    ASSERT_NE(log.find("\r\n"), std::string::npos);
    // The rest of the first line is left out of the comparison because it differs by case: the
    // date is still empty when the configuration fails, but known by the time the screen list is
    // read.
    EXPECT_EQ(log.substr(0, 10), "ERROR  62 ");
    EXPECT_EQ(log.substr(log.find("\r\n")),
              "\r\n Input past end of file.\r\n"
              " Please check config file and documentation for proper setup.\r\n\r\n");
    EXPECT_EQ(node.sent(), "");
  }
}

// The screen list is read after the drop file, when the date is known, but before the session's
// start time is taken; hence a gap where the time would be.
TEST(StartUp, ScreenListErrorsCarryTheDateButNoClock) {
  DoorNode node;
  node.screen_list_lines.resize(3);
  node.run();
  EXPECT_EQ(node.error_log().substr(0, node.error_log().find("\r\n")),
            "ERROR  62 Occured at  on December 25th, 1995");
}

// A directory that does not exist is told apart from a file missing in an existing one: 76 here,
// 53 for the configuration file above.
TEST(StartUp, AMissingDropFileDirectoryIsFailure76) {
  DoorNode node;
  node.config = "c:\\nowhere\r\nx\r\n";
  node.run();
  EXPECT_NE(node.error_log().find("ERROR  76 Occured at"), std::string::npos);
  EXPECT_NE(node.error_log().find(" Path Not Found.\r\n"), std::string::npos);
}

TEST(StartUp, DropFileWithLfLineEndsIsReadLineByLine) {
  DoorNode node;
  node.answers_query();
  node.on(fake::menu_end, "Q");
  node.write_files();
  std::string door_sys;
  for (int i = 1; i <= 35; ++i) door_sys += node.drop_lines[i] + "\n";
  node.fake.files.add("C:\\BBS\\NODE1\\DOOR.SYS", door_sys);
  EXPECT_EQ(node.run_as_is(), 0);
  EXPECT_NE(node.sent().find(fake::menu_end), std::string::npos);
}

// `lines` joined, each ended as `style` says: "mixed" takes CR LF, LF and CR in turn.
std::string ended_lines(const std::vector<std::string>& lines, const std::string& style) {
  const char* mixed[] = {"\r\n", "\n", "\r"};
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) joined += lines[i] + (style == "mixed" ? mixed[i % 3] : style);
  return joined;
}

// The configuration, the drop file and the screen list may end their lines with CR LF, CR or LF alike:
// each way gives the same session, byte for byte.
TEST(StartUp, TheInputFilesEndTheirLinesWithCrLfCrOrLf) {
  DoorNode usual;
  usual.tours_every_screen();
  usual.run();
  ASSERT_NE(usual.sent().find(fake::menu_end), std::string::npos);
  for (const char* style : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(style);
    DoorNode node;
    node.tours_every_screen();
    node.write_files();
    // Index 0 of drop_lines is unused; copying it would push each line of DOOR.SYS down by one.
    Lines door_sys(node.drop_lines.begin() + 1, node.drop_lines.end());
    // These three replace the files that write_files has just made, so they must come after it.
    node.fake.files.add("NODE.CFG", ended_lines({"c:\\bbs\\node1", "unused"}, style));
    node.fake.files.add("C:\\BBS\\NODE1\\DOOR.SYS", ended_lines(door_sys, style));
    node.fake.files.add("FILELIST.DAT", ended_lines(node.screen_list_lines, style));
    EXPECT_EQ(node.run_as_is(), 0);
    EXPECT_EQ(node.sent(), usual.sent());
    EXPECT_EQ(node.error_log(), "");
  }
}

// The first line end decides for the whole file: an LF inside the caller's name in a CR LF drop file,
// or a CR inside it in an LF file, stays in the name, and every later line keeps its place: line 19 is
// the host's 60 minutes, not line 18's 32000 pushed down a line.
TEST(StartUp, ALineEndInsideALineOfTheOtherConventionShiftsNoLine) {
  struct Case {
    const char* what;
    const char* ends;
    const char* name;  // line 10
  };
  const Case cases[] = {
      {"an LF inside line 10 of a CR LF file", "\r\n", "Ada\nQuill"},
      {"a CR inside line 10 of an LF file", "\n", "Ada\rQuill"},
  };
  DoorNode usual;
  usual.answers_query();
  usual.on(fake::menu_end, "Q");
  usual.run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    node.answers_query();
    node.on(fake::menu_end, "Q");
    node.drop_lines[10] = c.name;
    node.drop_lines[18] = "32000";
    node.write_files();
    Lines door_sys(node.drop_lines.begin() + 1, node.drop_lines.end());
    node.fake.files.add("C:\\BBS\\NODE1\\DOOR.SYS", ended_lines(door_sys, c.ends));
    EXPECT_EQ(node.run_as_is(), 0);
    const std::string& opening = node.fake.display.opening;
    // If ", COM1" is absent, find gives npos and substr would throw; the smaller of the two
    // positions gives an empty string instead, and the comparison fails with both texts shown.
    EXPECT_EQ(opening.substr(std::min(opening.size(), opening.find(", COM1"))),
              ", COM1: " + std::string(c.name) + ", security 30, speed 38400, 60 minutes left");
    EXPECT_EQ(node.sent(), usual.sent()) << "line 20 is still the host's \"GR\": the query is sent";
  }
}

// A configuration in a pipe whose writer holds it open, a drop file and a screen list that go on for
// ever behind their lines: each is read as far as its lines and closed at once, and the session runs
// as usual. (A read past what the pipe's writer sent would throw.)
TEST(StartUp, TheInputFilesAreReadAsFarAsTheirLinesAndClosedAtOnce) {
  DoorNode usual;
  usual.tours_every_screen();
  usual.run();
  DoorNode node;
  node.tours_every_screen();
  node.write_files();
  fake::MemoryFileSystem& files = node.fake.files;
  files.held_open.insert("./NODE.CFG");
  files.endless["/BBS/NODE1/DOOR.SYS"] = '\0';
  files.endless["./FILELIST.DAT"] = 'x';
  std::vector<std::string> opened;
  // The watcher is called at both opening and closing. One file open after an opening and none
  // after a closing means that no file is still held while the next one is read.
  files.watch = [&](const std::string& name, bool open) {
    if (open) opened.push_back(name);
    EXPECT_EQ(files.open_now, open ? 1 : 0) << name;
  };
  EXPECT_EQ(node.run_as_is(), 0);
  EXPECT_EQ(node.sent(), usual.sent());
  for (const char* name : {"./NODE.CFG", "/BBS/NODE1/DOOR.SYS", "./FILELIST.DAT"}) {
    // Equal counts show that the reader stopped at the last byte of the real content and took
    // nothing from the endless tail behind it.
    EXPECT_EQ(files.bytes_read[name], files.files[name].size()) << name;
  }
  // The order follows from the data: the configuration names the directory of DOOR.SYS, so it has
  // to be read first. The picture comes last, when the caller asks for it.
  EXPECT_EQ(opened, (Lines{"./NODE.CFG", "/BBS/NODE1/DOOR.SYS", "./FILELIST.DAT", "./HARBOUR.RIP"}));
  EXPECT_EQ(files.open_now, 0);
}

// A line that never ends (NUL bytes count, though they are dropped) is failure 75 after a bounded read,
// not a door that reads for ever.
TEST(StartUp, AnEndlessLineIsFailure75AfterABoundedRead) {
  std::string door_sys_34;
  for (int i = 1; i <= 34; ++i) door_sys_34 += "COM1:\r\n";
  struct Case {
    const char* file;
    std::string content;
    char tail;
  };
  const Case cases[] = {
      {"./NODE.CFG", "c:\\bbs\\node1", 'x'},
      {"/BBS/NODE1/DOOR.SYS", door_sys_34, '\0'},
      {"./FILELIST.DAT", "HARBOUR.RIP   The harbour\r\n", ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    DoorNode node;
    node.write_files();
    node.fake.files.files[c.file] = c.content;
    node.fake.files.endless[c.file] = c.tail;
    EXPECT_EQ(node.run_as_is(), 0);
    EXPECT_EQ(node.error_log().substr(0, 10), "ERROR  75 ");
    EXPECT_NE(node.error_log().find("\r\n Path/File Access error.\r\n"), std::string::npos);
    // The reader may take the good content, one line of the greatest length and, as it reads in
    // blocks, at most one block beyond that.
    EXPECT_LE(node.fake.files.bytes_read[c.file], c.content.size() + longest_line + node.fake.files.largest_read);
    EXPECT_EQ(node.fake.files.open_now, 0);
    EXPECT_EQ(node.sent(), "");
  }
}

TEST(StartUp, LocalLogOnIsRefusedWithoutSendingOrOpening) {
  struct Case {
    const char* port_line;
    const char* speed;
  };
  const Case cases[] = {{"COM0:", "38400"}, {"COM1:", "0"}, {"COM1:", "Local"}, {"com1:", "2400"},
                        {"COM1", "2400"},   {"COM1: ", "2400"}, {"COM5:", "2400"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port_line) + " " + c.speed);
    DoorNode node;
    node.drop_lines[1] = c.port_line;
    node.drop_lines[2] = c.speed;
    // With "RIP" the session would need no query, so the refusal can come from the local log-on
    // alone and not from a silent terminal.
    node.drop_lines[20] = "RIP";
    EXPECT_EQ(node.run(), 0);
    EXPECT_EQ(node.sent(), "");
    EXPECT_EQ(node.fake.world.opens, 0);
    Lines expected = {"", "This door can only be used in conjunction with a RIP Graphics",
                      "compatible terminal program. It cannot at this time be used",
                      "Locally. Returning to BBS."};
    EXPECT_EQ(node.console_lines(), expected);
    EXPECT_EQ(node.fake.display.last.cell(25, 63).byte, 'L');  // "Baud: Local" on the status line
  }
}

// The port is closed once and DTR is not dropped, so a normal return leaves the caller connected
// for the BBS.
TEST(StartUp, ARemoteSessionOpensItsPortWithHandshake) {
  DoorNode node;
  node.drop_lines[1] = "COM3:";
  node.drop_lines[2] = "2400";
  node.run();
  EXPECT_EQ(node.fake.world.opened_port, 3);
  EXPECT_TRUE(node.fake.world.opened_rts_cts);
  EXPECT_EQ(node.fake.world.closes, 1);
  EXPECT_EQ(node.fake.world.dtr_drops, 0);
}

TEST(StartUp, ASilentTerminalIsRefusedTwoWholeSecondsAfterTheQuery) {
  DoorNode node;
  EXPECT_EQ(node.run(), 0);
  EXPECT_EQ(node.sent(), fake::query + fake::crlf_lines(refusal) + fake::closing_lines);
  // One time per send: at[0] is the query and at[1] the refusal, so their difference is the time
  // the door waited for an answer. The tenth of a second above 2.0 allows for the steps of the
  // wait.
  const auto& at = node.fake.world.sent_at;
  ASSERT_GE(at.size(), 2u);
  EXPECT_GE(at[1] - at[0], 2.0);
  EXPECT_LT(at[1] - at[0], 2.1);
  EXPECT_EQ(node.console_lines(), (Lines{"", "Testing for RIP...", "", "User does not have RIP capability."}));
  // Two seconds of waiting for the answer plus the four-second pause make the 6.0.
  EXPECT_GE(node.fake.clock.elapsed, 6.0);  // the four-second pause before the closing lines
}

// Bursts are joined before they are compared, and the answer must stand at the very beginning in
// capitals. A stray X therefore spoils what follows, since the text becomes XRIPSCRIP015400, while
// a burst that is rejected leaves nothing behind and the next one starts afresh.
TEST(StartUp, TheRipAnswerIsJoinedFromBursts) {
  struct Case {
    const char* what;
    std::vector<std::string> bursts;
    bool reaches_menu;
  };
  const Case cases[] = {
      {"whole", {"RIPSCRIP015400"}, true},
      {"in two pieces", {"RIPS", "CRIP015400"}, true},
      {"lower case", {"ripscrip015400"}, false},
      {"CR LF first", {"\r\nRIPSCRIP015400"}, false},
      {"a stray letter first", {"X", "RIPSCRIP015400"}, false},
      {"a rejected burst then the answer", {"\x01junk", "RIPSCRIP015400"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    // The delays are 0.1 and then 0.4 seconds, so even the second burst arrives well inside the
    // two-second window.
    double delay = 0.1;
    for (const std::string& burst : c.bursts) {
      // The first burst waits for the query; the others follow it at once, a little later each.
      node.on(node.fake.world.reactions.empty() ? fake::query : "", burst, delay);
      delay += 0.3;
    }
    node.on(fake::menu_end, "Q");
    node.run();
    EXPECT_EQ(node.sent().find(fake::menu_end) != std::string::npos, c.reaches_menu);
  }
}

// The match is exact: "rip" and "RIP " are both sent the query. A search with rfind from position
// 0 can match at the start alone, so it asks whether the output begins with the given bytes.
TEST(StartUp, GraphicsModeRipSkipsTheQuery) {
  DoorNode node;
  node.drop_lines[20] = "RIP";
  node.on(fake::menu_end, "Q");
  node.run();
  EXPECT_EQ(node.sent().rfind("\f\r\n!|*\r\n", 0), 0u);
  EXPECT_EQ(node.sent().find(fake::query), std::string::npos);
  for (const char* almost : {"rip", "RIP "}) {
    DoorNode other;
    other.drop_lines[20] = almost;
    other.run();
    EXPECT_EQ(other.sent().rfind(fake::query, 0), 0u) << almost;
  }
}

TEST(StartUp, HighLineSpeedsAreRemoteAndOutOfRangeFieldsAreTrapped) {
  DoorNode fast;
  fast.drop_lines[2] = "115200";
  fast.answers_query();
  fast.on(fake::menu_end, "Q");
  fast.run();
  EXPECT_NE(fast.sent().find(fake::menu_end), std::string::npos);

  DoorNode overflow;
  overflow.drop_lines[15] = "40000";
  overflow.run();
  EXPECT_NE(overflow.error_log().find(" An unexpected FATAL error has occurred.\r\n"), std::string::npos);
  // The blank line that ends the sysop's notice comes last, so the trap ran to its end and nothing
  // was printed after it.
  EXPECT_EQ(overflow.console_lines().back(), "   ");
}

// Both reasons to leave are present, one minute left and a local port. The time check comes first,
// so its message appears and the local refusal does not.
TEST(StartUp, OneMinuteLeftEndsTheSessionBeforeAnyRefusal) {
  DoorNode node;
  node.drop_lines[19] = "1";
  node.drop_lines[1] = "COM0:";
  node.run();
  Lines console = node.console_lines();
  // The next check reads the fourth line by index, which a shorter console would not have.
  ASSERT_GE(console.size(), 4u);
  EXPECT_EQ(console[3], "Sorry, Your Time Has Expired");
  EXPECT_EQ(std::count(console.begin(), console.end(), "Locally. Returning to BBS."), 0);
}

}  // namespace
}  // namespace tavolen

namespace tavolen {
namespace {

// The key comes half a second into the two-second window and the session must still end with the
// usual closing lines. The limit of ten waits catches a loop that wakes again and again for the
// rest of the window instead of sleeping through it.
TEST(StartUp, ALocalKeyDuringTheRipWindowDoesNotCutTheWaitShort) {
  fake::DoorNode node;
  node.fake.world.reactions.push_back({fake::query, "", 0.5, KeyPress{0, "x"}, false, 0});
  EXPECT_EQ(node.run(), 0);
  EXPECT_TRUE(node.sent().ends_with(fake::closing_lines));
  EXPECT_EQ(node.fake.waiter.empty_waits, 0);
  EXPECT_LT(node.fake.waiter.waits, 10);
}

}  // namespace
}  // namespace tavolen
