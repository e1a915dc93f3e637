// The simulated caller's session against small shell-script doors: the line in both directions, hang-up,
// the door's end, its environment and working directory, and the places its console can go.
#include "caller_session.h"
#include "caller_report.h"
#include "door_stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tavolen::caller {
namespace {

namespace fs = std::filesystem;

// Generous limits: no test here measures time, they only keep a broken door from hanging the run.
constexpr Millis limit{10000};

// A door made of one shell command line; the line is open on descriptor 3.
DoorLaunch shell_door(const std::string& script, ConsoleMode console = ConsoleMode::null) {
  DoorLaunch launch;
  // The redirection opens the line for reading and writing before the script runs in the same
  // shell, so scripts can use both >&3 and <&3 without opening the port again.
  launch.argv = {"/bin/sh", "-c", "exec 3<>\"$TAVOLEN_COM1\"; " + script};
  launch.console = console;
  return launch;
}

std::string read_file(const fs::path& path) {
  // Binary mode and a stream buffer iterator keep every byte, white space included. A file that
  // does not exist reads as an empty string, which the console test relies on.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CallerSession, CarriesBytesBothWaysAndReportsTheDoorsExitStatus) {
  CallerSession session;
  // The answer has no line end, so the door counts bytes instead: RIPSCRIP015400 is exactly the 14
  // that head waits for.
  session.start(shell_door(
      "printf '\\033[!\\r\\n' >&3; answer=$(head -c 14 <&3); printf 'got %s\\r\\n' \"$answer\" >&3; exit 7"));
  ASSERT_TRUE(session.wait_for("\033[!\r\n", limit));
  ASSERT_TRUE(session.send("RIPSCRIP015400"));
  std::optional<std::size_t> at = session.wait_for("got RIPSCRIP015400\r\n", limit);
  ASSERT_TRUE(at);
  // The position counts from the start of the whole stream, not from the last match: the greeting
  // ESC [ ! CR LF takes bytes 0 to 4, so the answer begins at 5.
  EXPECT_EQ(*at, 5u);
  EXPECT_EQ(session.mark(), session.received().size());
  std::optional<ExitStatus> status = session.wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->is(7));
  EXPECT_EQ(status->text(), "exit status 7");
  EXPECT_EQ(session.bytes_sent(), 14u);
  ASSERT_FALSE(session.traffic().empty());
  // The caller sends only after it has seen the greeting, so the first event must come from the
  // door.
  EXPECT_TRUE(session.traffic().front().from_door);
}

TEST(CallerSession, RawLineKeepsEveryByteAsSent) {
  CallerSession session;
  // The door echoes 6 bytes back: no echo by the line itself, no CR or LF translation, no signals.
  session.start(shell_door("head -c 6 <&3 >&3"));
  // The explicit length keeps the final NUL, at which a plain C string would end. A cooked
  // terminal would turn the CR into LF and take 0x03 and 0x1A as signal keys.
  const std::string bytes("\r\n\x03\x1A\xFF\x00", 6);
  ASSERT_TRUE(session.send(bytes));
  ASSERT_TRUE(session.wait_exit(limit));
  EXPECT_EQ(session.received(), bytes);
}

TEST(CallerSession, WaitForAnyTakesWhicheverPatternComesFirst) {
  CallerSession session;
  session.start(shell_door("printf 'one two three' >&3"));
  // The result is an index into the pattern list, not a position. "two" stands at byte 4 and
  // "three" at byte 8, so the earlier match wins although it is listed second.
  std::optional<std::size_t> first = session.wait_for_any({"three", "two"}, limit);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 1u);
  // The search goes on behind the earlier match, so "two" is not found again and "three", index 1
  // in this list, is.
  std::optional<std::size_t> second = session.wait_for_any({"two", "three"}, limit);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, 1u);
  // Once the door has ended and everything is read, a missing pattern fails without waiting out the limit.
  EXPECT_FALSE(session.wait_for("four", Millis(60000)));
}

TEST(CallerSession, HangUpEndsTheDoorsInput) {
  CallerSession session;
  // cat returns only when its input ends, so status 3 shows both that the hang-up reached the
  // door's read and that the shell lived on to its own exit.
  session.start(shell_door("printf 'ready' >&3; cat <&3 >/dev/null; exit 3"));
  ASSERT_TRUE(session.wait_for("ready", limit));
  session.hang_up();
  EXPECT_TRUE(session.hung_up());
  EXPECT_FALSE(session.send("Q"));
  std::optional<ExitStatus> status = session.wait_exit(limit);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->is(3));
}

TEST(CallerSession, TerminatesADoorThatWillNotEnd) {
  CallerSession session;
  // An ignored HUP is inherited by the sleeps too, so a hang-up alone cannot end this loop.
  session.start(shell_door("trap '' HUP; while :; do sleep 1; done"));
  // Running out of time gives no status and leaves the door running, for terminate() to end.
  EXPECT_FALSE(session.wait_exit(Millis(100)));
  ExitStatus status = session.terminate(Millis(5000));
  EXPECT_FALSE(status.exited);
  EXPECT_NE(status.text().find("killed by signal"), std::string::npos);
}

TEST(CallerSession, GivesTheDoorItsPortVariableEnvironmentAndDirectory) {
  fs::path dir = fs::temp_directory_path() / ("tavolen-caller-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  CallerSession session;
  DoorLaunch launch;
  // The door opens its port itself here, because shell_door() reads TAVOLEN_COM1 and this launch
  // renames the variable.
  launch.argv = {"/bin/sh", "-c",
                 "exec 3<>\"$TAVOLEN_COM2\"; printf '%s|%s|%s|' \"$TAVOLEN_COM2\" \"$NODE\" \"$(pwd)\" >&3"};
  launch.port_variable = "TAVOLEN_COM2";
  launch.environment = {{"NODE", "7"}};
  launch.working_dir = dir;
  launch.console = ConsoleMode::null;
  session.start(launch);
  ASSERT_TRUE(session.wait_exit(limit));
  // The temporary directory may be reached through a symbolic link, while the door's pwd prints
  // the resolved path, so the expected path is made canonical first.
  EXPECT_EQ(session.received(), session.port_path() + "|7|" + fs::canonical(dir).string() + "|");
  fs::remove_all(dir);
}

TEST(CallerSession, ConsoleGoesWhereItIsAsked) {
  fs::path file = fs::temp_directory_path() / ("tavolen-caller-console-" + std::to_string(::getpid()));
  struct Case {
    ConsoleMode mode;
    std::string captured;  // what console_output() holds
    std::string in_file;   // what the console file holds
  };
  // Only the terminal passes the -t test; a file counts as "pipe" just as a pipe does. The
  // terminal also turns the LF of echo into CR LF, and stty size gives rows before columns.
  const std::vector<Case> cases{
      {ConsoleMode::null, "", ""},
      {ConsoleMode::capture, "pipe\n", ""},
      {ConsoleMode::file, "", "pipe\n"},
      {ConsoleMode::terminal, "tty 25 80\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Without this, the text written in the file case would still be there when the terminal case
    // expects an empty file.
    fs::remove(file);
    CallerSession session;
    DoorLaunch launch = shell_door("if [ -t 1 ]; then echo tty $(stty size); else echo pipe; fi", c.mode);
    // The path is set for all four modes, so the empty in_file values also check that the other
    // modes leave it alone.
    launch.console_file = file;
    session.start(launch);
    ASSERT_TRUE(session.wait_exit(limit));
    EXPECT_EQ(session.console_output(), c.captured);
    EXPECT_EQ(read_file(file), c.in_file);
  }
  fs::remove(file);
}

TEST(CallerSession, SysopKeysReachATerminalConsoleOnly) {
  CallerSession with_terminal;
  // Raw mode lets head take the three key bytes without waiting for a line end, and -echo keeps
  // them from being written back to the console.
  with_terminal.start(shell_door("stty raw -echo; head -c 3 | od -An -c >&3", ConsoleMode::terminal));
  ASSERT_TRUE(with_terminal.send_console("\033OQ"));
  ASSERT_TRUE(with_terminal.wait_exit(limit));
  // od -c pads each byte to four columns, so ESC O Q appears as 033, then O and Q with three
  // spaces before each.
  EXPECT_NE(with_terminal.received().find("033   O   Q"), std::string::npos) << with_terminal.received();

  CallerSession without;
  without.start(shell_door("exit 0", ConsoleMode::capture));
  EXPECT_FALSE(without.send_console("\033OQ"));
}

TEST(CallerSession, HandsTheLineOverAsAHostDoes) {
  struct Case {
    LineRoute route;
    const char* in;    // the shell's descriptors of the line
    const char* out;
    std::string port;  // what TAVOLEN_COM1 says
  };
  // The descriptors the script uses must agree with the route: 0 and 1 for standard input and
  // output, and 5 both ways to match line_fd below.
  const Case cases[] = {{LineRoute::stdio, "0", "1", "stdio"}, {LineRoute::descriptor, "5", "5", "fd:5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    CallerSession session;
    DoorLaunch launch;
    // Tells the port variable, the console's name, whether the line is cooked, and writes through the
    // controlling terminal; the console gets a line on standard error.
    std::string in = c.in, out = c.out;
    launch.argv = {"/bin/sh", "-c",
                   "settings=$(stty -a <&" + in + "); case $settings in *-icanon*) mode=raw;; *) mode=cooked;; esac; "
                   "printf '%s|%s|%s|' \"$TAVOLEN_COM1\" \"$TAVOLEN_CONSOLE\" $mode >&" + out + "; "
                   "printf 'tty|' >/dev/tty; echo console >&2"};
    launch.line = c.route;
    launch.line_fd = 5;
    launch.console = ConsoleMode::capture;
    session.start(launch);
    ASSERT_TRUE(session.wait_exit(limit));
    // The last field arrives only if the line is the door's controlling terminal, since it was
    // written to /dev/tty. "cooked" means stty listed icanon without a minus sign.
    EXPECT_EQ(session.received(), c.port + "|/dev/stderr|cooked|tty|");
    // Standard error goes to the captured console and not to the line, even when standard output
    // is the line.
    EXPECT_EQ(session.console_output(), "console\n");
  }
}

TEST(CallerTool, KeepsTheByteStreamOnlyWhenAsked) {
  fs::path dir = fs::temp_directory_path() / ("tavolen-caller-tool-" + std::to_string(::getpid()));
  fs::create_directories(dir / "tmp");
  fs::path asked = dir / "stream.bin";
  // The run without --record comes first, and stream.bin is read after both, so its content comes
  // from the second run.
  for (bool record : {false, true}) {
    SCOPED_TRACE(record ? "--record" : "no --record");
    // TMPDIR points to an empty folder so that anything left behind shows up. The backslash before
    // $TAVOLEN_COM1 stops the shell of std::system from expanding it; the door's own shell does
    // that.
    std::string command = "TMPDIR='" + (dir / "tmp").string() + "' '" + TAVOLEN_CALLER_BINARY +
                          "' --console null --script 'exit 0'" + (record ? " --record '" + asked.string() + "'" : "") +
                          " -- /bin/sh -c \"printf 'hello' >\\\"\\$TAVOLEN_COM1\\\"\" >'" + (dir / "report").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    std::string report = read_file(dir / "report");
    EXPECT_EQ(report.find("Whole byte stream saved to: " + asked.string()) != std::string::npos, record) << report;
    // The check above would also pass without --record if the report named some other path; this
    // one rules out any mention of a saved stream.
    EXPECT_EQ(report.find("Whole byte stream") != std::string::npos, record) << report;
  }
  EXPECT_EQ(read_file(asked), "hello");
  fs::remove_all(dir);
}

TEST(CallerSession, SavesTheWholeStreamByteForByte) {
  CallerSession session;
  session.start(shell_door("printf '\\f\\r\\n!|*\\r\\n\\000\\377' >&3"));
  ASSERT_TRUE(session.wait_exit(limit));
  fs::path file = fs::temp_directory_path() / ("tavolen-caller-stream-" + std::to_string(::getpid()));
  ASSERT_TRUE(session.save_received(file));
  // The length is given because the ninth byte is NUL: FF, CR, LF, three characters, CR, LF, NUL
  // and 0xFF make 10.
  EXPECT_EQ(read_file(file), std::string("\f\r\n!|*\r\n\0\xFF", 10));
  fs::remove(file);
}

TEST(CallerSession, MarksEachSendWithHowMuchOfTheStreamHadArrived) {
  CallerSession session;
  // Each head holds the door back until a key arrives, which fixes the stream's length at each
  // send.
  session.start(shell_door("printf 'menu\\r\\n' >&3; head -c 1 <&3 >/dev/null; printf 'chooser\\r\\n' >&3; "
                           "head -c 1 <&3 >/dev/null"));
  ASSERT_TRUE(session.wait_for("menu\r\n", limit));
  ASSERT_TRUE(session.send("S"));
  ASSERT_TRUE(session.wait_for("chooser\r\n", limit));
  ASSERT_TRUE(session.send("\r"));
  ASSERT_TRUE(session.wait_exit(limit));
  fs::path file = fs::temp_directory_path() / ("tavolen-caller-marks-" + std::to_string(::getpid()));
  ASSERT_TRUE(session.save_marks(file));
  // "menu" with CR LF is 6 bytes and "chooser" with CR LF adds 9, giving 6 and 15. The Enter key
  // is written escaped, so each mark stays on one line.
  EXPECT_EQ(read_file(file), "6 S\n15 \\r\n");
  fs::remove(file);
}

TEST(CallerSession, KeepsEachPictureByTheKeyThatAskedForIt) {
  // A door without RIPscrip: a sixel picture placed at a cursor position for the first key, kitty's
  // graphics for the second, block art for the third.
  const std::string opening = "\\033[0;40m\\033[2J\\033[H";
  const std::string prompt = "\\r\\033[0;1;33;41m -=< Enter >=- \\033[0m";
  CallerSession session;
  session.start(shell_door("printf 'chooser' >&3; head -c 1 <&3 >/dev/null; printf '" + opening +
                           "\\033[1;8H\\033Pq#0~\\033\\\\\\033[24;1H" + prompt +
                           "' >&3; head -c 1 <&3 >/dev/null; printf '" + opening +
                           "\\033_Ga=T,f=100,q=2,C=1,m=0;AAAA\\033\\\\" + prompt +
                           "' >&3; head -c 1 <&3 >/dev/null; printf '" + opening + "AB" + prompt + "' >&3"));
  ASSERT_TRUE(session.wait_for("chooser", limit));
  ASSERT_TRUE(session.send("A"));
  ASSERT_TRUE(session.wait_for(marks::text_enter_prompt, limit));
  ASSERT_TRUE(session.send("b"));
  // This wait moves the mark into the second picture, so the next one finds the prompt that
  // follows it and "c" is not sent early.
  ASSERT_TRUE(session.wait_for(std::string(marks::kitty_start), limit));
  ASSERT_TRUE(session.wait_for(marks::text_enter_prompt, limit));
  ASSERT_TRUE(session.send("c"));
  ASSERT_TRUE(session.wait_exit(limit));
  fs::path dir = fs::temp_directory_path() / ("tavolen-caller-pictures-" + std::to_string(::getpid()));
  auto written = save_pictures(session, dir);
  ASSERT_TRUE(written);
  // The number follows the order of the keys, the letter keeps the case in which it was sent, and
  // the extension tells the kind of picture.
  EXPECT_EQ(*written, (std::vector<fs::path>{dir / "01-A.sixel", dir / "02-b.kitty", dir / "03-c.ans"}));
  // The cursor moves around the sixel data stay, as they place the picture; the clearing sequence
  // before and the prompt after are cut off.
  EXPECT_EQ(read_file(dir / "01-A.sixel"), "\033[1;8H\033Pq#0~\033\\\033[24;1H");
  EXPECT_EQ(read_file(dir / "02-b.kitty"), "\033_Ga=T,f=100,q=2,C=1,m=0;AAAA\033\\");
  EXPECT_EQ(read_file(dir / "03-c.ans"), "AB");
  fs::remove_all(dir);
}

TEST(CallerSession, ReportsADoorThatCannotBeStarted) {
  CallerSession session;
  DoorLaunch launch;
  launch.argv = {"/nonexistent/tavolen", "TAVOLEN.CFG"};
  launch.console = ConsoleMode::null;
  EXPECT_THROW(session.start(launch), std::system_error);
  // The session keeps a status although start() threw: 127, the shell's own value for a command
  // that is not found.
  ASSERT_TRUE(session.exit_status());
  EXPECT_TRUE(session.exit_status()->is(127));
}

}  // namespace
}  // namespace tavolen::caller
