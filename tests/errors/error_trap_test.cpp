/*
 * Checks what the door leaves behind when a failure ends it: the log entry, the caller's last
 * bytes, the console, the beeps and the exit status. The first two tests call the formatting
 * functions directly; the others run a session on a DoorNode, whose answers and injected failures
 * must be set before run(). A failed read of a screen file starts the trap, while a failed append
 * to KORVENDA.ERR strikes inside it. The status tells the two apart: 0 when the failure was
 * logged, 255 when it could not be.
 */
#include "errors/error_trap.h"

#include <gtest/gtest.h>

#include "door_node.h"
#include "platform/failure.h"
#include "screens/terminal_query.h"
#include "screens/text_screens.h"

namespace tavolen {
namespace {

using fake::DoorNode;

TEST(ErrorTrap, LogEntriesAreByteExact) {
  // The time brings its own leading blank, which makes two blanks after "at".
  EXPECT_EQ(error_log_entry(53, " 9:05 p.m.", "December 25th, 1995"),
            "ERROR  53 Occured at  9:05 p.m. on December 25th, 1995\r\n"
            " File Not Found.\r\n"
            " Please check config file and documentation for proper setup.\r\n\r\n");
  // With time and date empty the words around them keep their blanks. 61 is the number whose entry
  // has no advice line, so the blank line follows its message directly.
  EXPECT_EQ(error_log_entry(61, "", ""),
            "ERROR  61 Occured at  on \r\n Disk Full, You have a problem!?!?!\r\n\r\n");
  EXPECT_EQ(error_log_entry(6, "", ""),
            "ERROR  6 Occured at  on \r\n An unexpected FATAL error has occurred.\r\n"
            " Please check config file and documentation for proper setup.\r\n\r\n");
}

TEST(ErrorTrap, MessageTable) {
  struct Case {
    int number;
    const char* text;
    bool advice;
    bool beep_before;
  };
  // Numbers 6 and 57 stand for those without a message of their own: both get the unexpected-error
  // text, with advice and without the early beep. 52 and 64 share one text.
  const Case cases[] = {
      {52, "Bad drive or file name.", true, true},
      {53, "File Not Found.", true, true},
      {61, "Disk Full, You have a problem!?!?!", false, true},
      {62, "Input past end of file.", true, true},
      {64, "Bad drive or file name.", true, true},
      {68, "The drive you named is unavailable.", true, false},
      {70, "Permission Denied.", true, true},
      {71, "The drive was not ready. Check the drive!", true, false},
      {75, "Path/File Access error.", true, true},
      {76, "Path Not Found.", true, true},
      {6, "An unexpected FATAL error has occurred.", true, false},
      {57, "An unexpected FATAL error has occurred.", true, false},
  };
  for (const Case& c : cases) {
    const FailureMessage& message = failure_message(c.number);
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(message.text, c.text);
    EXPECT_EQ(message.advice, c.advice) << c.number;
    EXPECT_EQ(message.beep_before, c.beep_before) << c.number;
  }
}

TEST(ErrorTrap, AFailureDuringTheSessionClearsTheCallersScreenAndEndsWithZero) {
  DoorNode node;
  node.answers_query();
  node.on(fake::menu_end, "S", 1);
  node.on(fake::chooser_end, "A", 1);
  node.fake.files.read_failures["./HARBOUR.RIP"] = failure::permission_denied;
  EXPECT_EQ(node.run(), 0);
  // The last reset in the stream is the trap's. It is 8 bytes long, so stepping back 8 lands on
  // the reset of the chosen screen, if nothing was sent between them.
  std::size_t chosen = node.sent().rfind("\f\r\n!|*\r\n");
  ASSERT_NE(chosen, std::string::npos);
  // The chosen screen's own reset, then the trap's: the caller gets nothing else before the port closes.
  EXPECT_EQ(node.sent().substr(chosen - 8),
            "\f\r\n!|*\r\n\f\r\n!|*\r\n\r\nAn Error Has Occured! Please Notify Sysop!\r\n\r\n");
  EXPECT_EQ(node.error_log(),
            "ERROR  70 Occured at  12:00 p.m. on December 25th, 1995\r\n Permission Denied.\r\n"
            " Please check config file and documentation for proper setup.\r\n\r\n");
  EXPECT_EQ(node.fake.world.closes, 1);
  // The row for 70 beeps before its lines; a second beep after them would make this 2.
  EXPECT_EQ(node.fake.display.beeps, 1);
}

// A caller without RIPscrip, offered pictures, whose chosen screen cannot be read: the trap clears the
// screen to black as a text screen does, so the caller never sees the RIPscrip window reset as text. With the
// log unwritable the trap ends at once after the reset, with status 255.
TEST(ErrorTrap, AFailureInATextSessionEndsWithTheNoticeAndNoWindowReset) {
  // The expected screens come from the door's own text functions, so the same strings serve as the
  // cues for the caller's keys and as the bytes expected back.
  const std::string menu = text_opening() + text_main_menu(TextCharset::cp437);
  const std::string chooser = text_opening() + text_chooser(DoorNode::screens_as_shown(), TextCharset::cp437);
  // A terminal that answers nothing is asked twice.
  const std::string before =
      fake::query + terminal_questions() + terminal_questions() + menu + chooser + text_opening();
  const std::string notice = "\r\nAn Error Has Occured! Please Notify Sysop!\r\n\r\n";
  struct Case {
    const char* what;
    bool log_writable;
    int status;
    std::string caller_gets;
  };
  const Case cases[] = {
      {"the failure logged", true, 0, before + text_closing_opening() + notice},
      {"the log unwritable", false, 255, before + text_closing_opening()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    // No answers_query() here: the terminal stays silent, and this setting lets the session go on
    // with pictures.
    node.fake.platform.pictures.without_rip = WithoutRip::pictures;
    node.on(menu, "S");
    node.on(chooser, "A");
    node.fake.files.read_failures["./HARBOUR.RIP"] = failure::permission_denied;
    if (!c.log_writable) node.fake.files.append_failures["./KORVENDA.ERR"] = failure::disk_full;
    EXPECT_EQ(node.run(), c.status);
    EXPECT_EQ(node.sent(), c.caller_gets);
    EXPECT_EQ(node.fake.world.closes, 1);
  }
}

TEST(ErrorTrap, BeepsAfterTheLinesForRowsThatSaySo) {
  DoorNode node;
  // 99999 is above 32767, the most a signed 16-bit number holds, so the session fails while the
  // drop file is read, before any screen is chosen.
  node.drop_lines[19] = "99999";
  node.run();
  std::vector<std::string> lines = node.console_lines();
  // The fake console records a beep as a line of its own, so its place among the lines shows the
  // order. The three lines before it are checked from the nearest back.
  auto beep = std::find(lines.begin(), lines.end(), "\a");
  ASSERT_NE(beep, lines.end());
  EXPECT_EQ(*(beep - 1), "            Looked for DOOR.SYS line 19: \"99999\" does not fit in a 16-bit number");
  EXPECT_EQ(*(beep - 2), "            Please check config file and documentation for proper setup.");
  EXPECT_EQ(*(beep - 3), "            An unexpected FATAL error has occurred.");
}

TEST(ErrorTrap, SysopKeysDuringTheTrapAreNotActedOn) {
  DoorNode node;
  node.answers_query();
  node.on(fake::menu_end, "S", 1);
  node.on(fake::chooser_end, "A", 1);
  node.fake.files.read_failures["./HARBOUR.RIP"] = failure::disk_not_ready;
  // The cue is the chosen screen's reset plus the first three bytes of the trap's own, so the key
  // arrives when the trap is already sending.
  node.fake.world.reactions.push_back({"\f\r\n!|*\r\n\f\r\n", "", 0, KeyPress{2, {}}, false, 0});
  EXPECT_EQ(node.run(), 0);
  EXPECT_TRUE(node.sent().ends_with("\r\nAn Error Has Occured! Please Notify Sysop!\r\n\r\n"));
}

TEST(ErrorTrap, AFailureInsideTheTrapEndsWith255AndReleasesThePort) {
  for (int failure_number : {failure::disk_full, failure::permission_denied}) {
    DoorNode node;
    node.answers_query();
    node.on(fake::menu_end, "S", 1);
    node.on(fake::chooser_end, "A", 1);
    node.fake.files.read_failures["./HARBOUR.RIP"] = failure::path_file_access;
    node.fake.files.append_failures["./KORVENDA.ERR"] = failure_number;
    EXPECT_EQ(node.run(), 255);
    EXPECT_EQ(node.fake.world.closes, 1);
    const std::vector<std::string>& lines = node.console_lines();
    ASSERT_GE(lines.size(), 2u);
    // Nine characters reach just past a two-digit number, as in " Error 61"; the wording after it
    // is left to the next test.
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 9), " Error " + std::to_string(failure_number));
    // 75 is the read failure that started the trap. The second failure is named first, the
    // original one last.
    EXPECT_EQ(lines.back().substr(0, 35), " The failure not logged: Error 75, ");
    // The stream stops at the trap's reset: the notice to the caller is sent only once the entry
    // is logged.
    EXPECT_TRUE(node.sent().ends_with("\f\r\n!|*\r\n\f\r\n!|*\r\n"));
  }
}

// With the disk full the log cannot take the entry: the console names that failure and the one that was
// to be logged, with what each was about, and no log is left behind.
TEST(ErrorTrap, AFailureWhileLoggingNamesBothFailures) {
  DoorNode node;
  node.screen_list_lines.resize(19);  // a short FILELIST.DAT: failure 62
  node.fake.files.append_failures["./KORVENDA.ERR"] = failure::disk_full;
  EXPECT_EQ(node.run(), 255);
  const std::vector<std::string>& lines = node.console_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            " Error 61 while writing KORVENDA.ERR (injected failure: ./KORVENDA.ERR); the failure could not be logged.");
  EXPECT_EQ(lines.back(),
            " The failure not logged: Error 62, Input past end of file. (the file ends before line 20: ./FILELIST.DAT)");
  EXPECT_EQ(node.fake.files.find("KORVENDA.ERR"), nullptr);
  // The text before the first ": " is left out of the comparison. Without a ": " at all, substr
  // would throw and fail the test.
  EXPECT_EQ(node.fake.display.closing.substr(node.fake.display.closing.find(": ")),
            ": failure 62 (Input past end of file.), then failure 61 while writing KORVENDA.ERR, exit status 255");
}

TEST(ErrorTrap, AnUnwritableUsageLogGoesToTheTrap) {
  DoorNode node;
  // Here the failed append is what starts the trap. KORVENDA.ERR can still be written, so the
  // failure is logged and the status is 0.
  node.fake.files.append_failures["./TAVOLEN.ERR"] = failure::permission_denied;
  EXPECT_EQ(node.run(""), 0);
  EXPECT_EQ(node.error_log().substr(0, 10), "ERROR  70 ");
}

}  // namespace
}  // namespace tavolen
