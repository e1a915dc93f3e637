// A caller's port that cannot be opened, the trap's detail line, and the transcript lines that open and
// close each session, over the fake platform.
#include <gtest/gtest.h>

#include <csignal>

#include "door_node.h"
#include "errors/error_trap.h"
#include "platform/failure.h"
#include "startup/start_up.h"

namespace tavolen {
namespace {

using fake::DoorNode;
using Lines = std::vector<std::string>;

// The trap sets its message, advice and detail twelve blanks in; the notice to the sysop that
// follows them starts at the margin.
const std::string indent(12, ' ');
const std::string advice = "Please check config file and documentation for proper setup.";

// The error number of the failed open picks the row of the trap: ENOENT gives 53, EACCES and EPERM
// give 70, and the others here give 68. Error number 0 is the case where no system call failed:
// the setting for the port could not be understood, so the detail quotes the setting in place of a
// system message.
TEST(PortFailures, APortThatCannotBeOpenedIsTrappedByItsCause) {
  struct Case {
    int error_number;
    int failure_number;
    const char* message;
    bool beep_before;
    const char* detail;
  };
  const Case cases[] = {
      {ENOENT, 53, "File Not Found.", true, "Looked for COM2 at /dev/ttyS1: No such file or directory"},
      {EACCES, 70, "Permission Denied.", true, "Looked for COM2 at /dev/ttyS1: Permission denied"},
      {EPERM, 70, "Permission Denied.", true, "Looked for COM2 at /dev/ttyS1: Operation not permitted"},
      {ENXIO, 68, "The drive you named is unavailable.", false, "Looked for COM2 at /dev/ttyS1: No such device or address"},
      {EIO, 68, "The drive you named is unavailable.", false, "Looked for COM2 at /dev/ttyS1: Input/output error"},
      {ENOTTY, 68, "The drive you named is unavailable.", false,
       "Looked for COM2 at /dev/ttyS1: Inappropriate ioctl for device"},
      {0, 68, "The drive you named is unavailable.", false,
       "Looked for TAVOLEN_COM2=stdio-typo: not a device path, \"stdio\", \"fd:N\" or \"telnet:N\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    DoorNode node;
    node.drop_lines[1] = "COM2:";
    node.fake.world.fail_open = true;
    node.fake.world.fail_open_errno = c.error_number;
    EXPECT_EQ(node.run(), 0);
    // The session's start time has been read: the entry carries the time of day.
    EXPECT_EQ(node.error_log(), "ERROR  " + std::to_string(c.failure_number) +
                                    " Occured at  12:00 p.m. on December 25th, 1995\r\n " + c.message + "\r\n " +
                                    advice + "\r\n\r\n");
    Lines block = {indent + c.message, indent + advice, indent + c.detail};
    // The beep's place belongs to the message row: 53 and 70 beep before their message, while 68
    // beeps after the detail. For ENOENT the block reads beep, message, advice, detail; for EIO it
    // reads message, advice, detail, beep.
    block.insert(c.beep_before ? block.begin() : block.end(), "\a");
    // The empty line is printed by the start-up before the port is tried, so it stands ahead of
    // the trap's block.
    Lines expected = {""};
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), {"   ", "An Error Has Occured! Please Notify Sysop!", "   "});
    EXPECT_EQ(node.console_lines(), expected);
    EXPECT_EQ(node.sent(), "");  // no RIPscrip query: the test never runs
    // One open per session: a failed open goes straight to the trap and is not tried again.
    EXPECT_EQ(node.fake.world.opens, 1);
    EXPECT_EQ(node.fake.display.beeps, 1);
  }
}

// The initialisers run number, reason, subject. With both texts the line joins them by a colon; a
// subject alone stands without one; a reason alone is introduced by "Reason:"; with neither the
// line is empty, whatever the number is.
TEST(FailureDetail, NamesWhatFailedAsLookedForAndWhy) {
  struct Case {
    RuntimeFailure failure;
    const char* line;
  };
  const Case cases[] = {
      {{53, "No such file or directory", "/srv/bbs/node1/DOOR.SYS"},
       "Looked for /srv/bbs/node1/DOOR.SYS: No such file or directory"},
      {{62, "", "/srv/bbs/node1/DOOR.SYS"}, "Looked for /srv/bbs/node1/DOOR.SYS"},
      {{51, "std::bad_function_call", ""}, "Reason: std::bad_function_call"},
      {{6, "", ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_detail_line(c.failure), c.line);
}

// The first session fails in the middle of a picture, the second while the drop file's numbers are
// being read, so the detail is checked both late and early in a session's life.
TEST(FailureDetail, TheTrapShowsItWithTheMessageAndLogsAsBefore) {
  DoorNode node;
  node.answers_query();
  node.on(fake::menu_end, "S", 1);
  node.on(fake::chooser_end, "A", 1);
  // S at the main menu opens the chooser and A there picks the first picture, whose read is made
  // to fail.
  node.fake.files.read_failures["./HARBOUR.RIP"] = failure::disk_not_ready;
  node.run();
  // The detail line follows the message and its advice, before the beep of a row that beeps after.
  Lines console = node.console_lines();
  auto message = std::find(console.begin(), console.end(), indent + "The drive was not ready. Check the drive!");
  ASSERT_NE(message, console.end());
  // The checks below look as far as three lines past the message, so four lines must be left from
  // the message on; without this a short console would be read past its end.
  ASSERT_GE(console.end() - message, 4);
  EXPECT_EQ(*(message + 2), indent + "Looked for ./HARBOUR.RIP: injected failure");
  EXPECT_EQ(*(message + 3), "\a");

  DoorNode overflow;
  // The largest signed 16-bit number is 32767, so 40000 overflows and becomes failure 6, with the
  // line number and the text in the detail.
  overflow.drop_lines[15] = "40000";
  overflow.run();
  EXPECT_EQ(overflow.error_log(), "ERROR  6 Occured at  on December 25th, 1995\r\n"
                                  " An unexpected FATAL error has occurred.\r\n " + advice + "\r\n\r\n");
  Lines lines = overflow.console_lines();
  auto detail = std::find(lines.begin(), lines.end(), indent + "Looked for DOOR.SYS line 15: \"40000\" does not fit in a 16-bit number");
  ASSERT_NE(detail, lines.end());
  EXPECT_EQ(*(detail + 1), "\a");
}

TEST(SessionLines, OpeningAndClosingLines) {
  DropFileLines remote;
  std::array<std::string, 36> drop = fake::remote_caller_drop_lines();
  // Both arrays count from 1, so index 0 is left alone and i is the line's number in DOOR.SYS.
  for (int i = 1; i <= 35; ++i) remote[i] = drop[i];
  DropFileLines local = remote;
  local[1] = "COM1";
  struct Case {
    const DropFileLines* lines;
    const char* opening;
  };
  const Case cases[] = {
      {&remote, "=== Tavolen session 1995-12-25 21:05:09, COM1: Ada Quill, security 30, speed 38400, 60 minutes left"},
      {&local,
       "=== Tavolen session 1995-12-25 21:05:09, no port (local; line 1 \"COM1\"): Ada Quill, security 30, speed 38400, "
       "60 minutes left"},
      {nullptr, "=== Tavolen session 1995-12-25 21:05:09, no caller: the door ended before DOOR.SYS was read"},
  };
  for (const Case& c : cases) EXPECT_EQ(session_opening_line("12-25-1995", "21:05:09", c.lines), c.opening);
  EXPECT_EQ(session_closing_line("21:15:00", "the caller quit", 0),
            "=== Tavolen session ended 21:15:00: the caller quit, exit status 0");
  // An empty ending is the plain return, and the closing line words it as such rather than leave a
  // gap after the colon.
  EXPECT_EQ(session_closing_line("21:15:00", "", 0),
            "=== Tavolen session ended 21:15:00: returned to the BBS, exit status 0");
}

// Each row runs a whole session. The lambdas capture nothing, so they convert to the plain
// function pointer in `prepare`, and `tail` is the command line given to the door: empty for the
// usage error, and the name of an absent file for two of the failures.
TEST(SessionLines, EveryWayOutClosesTheSessionSayingHow) {
  struct Case {
    const char* what;
    void (*prepare)(DoorNode&);
    std::string tail;
    bool opened_with_caller;
    std::string ending;
  };
  // A reaction lists the output it waits for, the bytes the caller then sends, the delay in
  // seconds, a sysop key, whether the carrier drops, and a signal. A signal's exit status is 128
  // plus its number, so SIGTERM, 15, gives 143. A failure that was trapped and logged still exits
  // with 0; one whose log cannot be written exits with 255.
  const Case cases[] = {
      {"quit", [](DoorNode& n) { n.answers_query(); n.on(fake::menu_end, "Q"); }, "node.cfg", true,
       "the caller quit, exit status 0"},
      {"F1", [](DoorNode& n) { n.answers_query(); n.fake.world.reactions.push_back({fake::menu_end, "", 0.5, KeyPress{1, {}}}); },
       "node.cfg", true, "the sysop returned the caller (F1), exit status 0"},
      {"F3", [](DoorNode& n) { n.answers_query(); n.fake.world.reactions.push_back({fake::menu_end, "", 0.5, KeyPress{3, {}}}); },
       "node.cfg", true, "the sysop hung up (F3), exit status 0"},
      {"hang-up", [](DoorNode& n) { n.answers_query(); n.fake.world.reactions.push_back({fake::menu_end, "", 0.5, {}, true}); },
       "node.cfg", true, "carrier lost, exit status 0"},
      {"signal", [](DoorNode& n) { n.answers_query(); n.fake.world.reactions.push_back({fake::menu_end, "", 0.5, {}, false, SIGTERM}); },
       "node.cfg", true, "stopped by signal 15, exit status 143"},
      {"idle", [](DoorNode& n) { n.answers_query(); }, "node.cfg", true, "inactivity timeout, exit status 0"},
      {"time", [](DoorNode& n) { n.drop_lines[19] = "1"; }, "node.cfg", true, "time used up, exit status 0"},
      {"local", [](DoorNode& n) { n.drop_lines[1] = "COM0:"; }, "node.cfg", true, "refused, a local log-on, exit status 0"},
      {"no RIPscrip", [](DoorNode&) {}, "node.cfg", true, "refused, no RIPscrip answer, exit status 0"},
      {"usage", [](DoorNode&) {}, "", false, "usage error 201, no configuration file named, exit status 0"},
      {"missing file", [](DoorNode&) {}, "nothere.cfg", false, "failure 53 (File Not Found.), exit status 0"},
      {"log unwritable",
       [](DoorNode& n) { n.fake.files.append_failures["./KORVENDA.ERR"] = failure::permission_denied; },
       "nothere.cfg", false, "failure 53 (File Not Found.), then failure 70 while writing KORVENDA.ERR, exit status 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    c.prepare(node);
    node.run(c.tail);
    const fake::RecordingDisplay& display = node.fake.display;
    EXPECT_EQ(display.opening.find("Ada Quill") != std::string::npos, c.opened_with_caller) << display.opening;
    EXPECT_TRUE(display.opening.starts_with("=== Tavolen session 1995-12-25 12:00:00, ")) << display.opening;
    // The colons inside the time have no blank after them, so the first ": " is the one before the
    // ending; adding 2 steps over it and leaves the ending with its exit status.
    EXPECT_EQ(display.closing.substr(display.closing.find(": ") + 2), c.ending);
    // The opening line comes once DOOR.SYS is read: only the start-up's empty line is before it.
    if (c.opened_with_caller) {
      EXPECT_EQ(display.lines_before_opening, 1u);
    }
  }
}

}  // namespace
}  // namespace tavolen
