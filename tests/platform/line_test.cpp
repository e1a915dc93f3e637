// The caller's line over real descriptors: a pseudo-terminal reached through TAVOLEN_COM1, a socket
// handed over as fd:N, and pipes standing in for standard input and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "fake_environment.h"
#include "platform/device_line_factory.h"
#include "platform/picture_settings.h"
#include "platform/serial_link.h"
#include "platform/stream_line.h"
#include "platform/telnet_line.h"
#include "platform/terminal_mode.h"

namespace tavolen {
namespace {

// Every byte value once, 0 to 255.
std::string all_bytes() {
  std::string bytes;
  // The counter is an int because a char could not reach 256, and the loop would not end.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Reads from `fd` until `count` bytes have come or nothing comes for two seconds.
std::string read_bytes(int fd, std::size_t count) {
  std::string got;
  char buffer[1024];
  pollfd watch{fd, POLLIN, 0};
  // The two seconds start again after each arrival, so they bound a silence and not the whole
  // wait. One read may bring more than `count` asks for, and the extra bytes are kept.
  while (got.size() < count && ::poll(&watch, 1, 2000) > 0) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Zero is the end of the stream and a negative result an error; either way the bytes gathered
    // so far are returned.
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Writes all of `bytes` to `fd`.
void write_bytes(int fd, const std::string& bytes) {
  // A short write counts as a failure. The assertion leaves this helper but not the test that
  // called it.
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Sets an environment variable for one test and puts the old value back at the end.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive this object; the callers pass
  // string literals.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // The old value is copied at once, because the setenv that follows may make the pointer from
    // getenv invalid.
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Tells a variable that was unset from one that was set but empty, so the destructor can bring
  // back either state.
  bool had_ = false;
  std::string old_;
};

// Compares the four flag words and the control characters one by one; comparing raw memory would
// also take in padding and fields of no interest.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

TEST(LineRawMode, ClearsEveryTranslationAndKeepsTheLineFormat) {
  termios found{};
  // Starting with every bit set makes each flag that is not cleared show itself, whatever a real
  // terminal would have held.
  found.c_iflag = ~tcflag_t{0};
  found.c_oflag = ~tcflag_t{0};
  found.c_lflag = ~tcflag_t{0};
  // An unusual format of seven bits, odd parity, two stop bits and 2400 baud, so that falling back
  // to common values would be noticed.
  found.c_cflag = CS7 | PARENB | PARODD | CSTOPB | B2400 | HUPCL;
  termios raw = raw_termios(found, false);
  for (tcflag_t flag : {BRKINT, ISTRIP, ICRNL, INLCR, IGNCR, IXON, IXOFF, PARMRK, INPCK})
    EXPECT_EQ(raw.c_iflag & flag, 0u) << "iflag " << flag;
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  for (tcflag_t flag : {ECHO, ICANON, ISIG, IEXTEN}) EXPECT_EQ(raw.c_lflag & flag, 0u) << "lflag " << flag;
  // Equality, not a test of single bits: CREAD is the one change allowed, so size, parity, stop
  // bits and hang-up on close all stay.
  EXPECT_EQ(raw.c_cflag, found.c_cflag | CREAD);
  EXPECT_EQ(cfgetospeed(&raw), B2400);
  // With a minimum of one byte and no timer, a blocking read returns as soon as a single byte is
  // there.
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  // The second argument asks for hardware flow control, which was off in the checks above.
  EXPECT_EQ(raw_termios(found, true).c_cflag & CRTSCTS, CRTSCTS);
}

TEST(LineRawMode, RestoresRunOnceNewestFirst) {
  std::string order;
  remember_restore([&] { order += "a"; });
  // The number returned is the handle for taking this one restore out of the list again.
  int dropped = remember_restore([&] { order += "x"; });
  remember_restore([&] { order += "b"; });
  forget_restore(dropped);
  restore_all_terminals();
  restore_all_terminals();
  // The second call adds nothing, or this would read "baba". The order is b, then a, and the
  // forgotten x is absent.
  EXPECT_EQ(order, "ba");
}

// A target of nullopt marks a value that must be refused; its description is then left empty and
// not checked.
struct TargetCase {
  std::string value;
  std::optional<LineTarget> target;
  std::string described;
};

TEST(LineTarget, ReadsTheValuesOfTavolenComN) {
  using Kind = LineTarget::Kind;
  // The words must match whole, "fd:" and "telnet:" need a number after them, and a device path
  // must begin with a slash. The last field is -1 wherever no descriptor number is given.
  const TargetCase cases[] = {
      {"stdio", LineTarget{Kind::stdio, {}, -1}, "standard input and output"},
      {"fd:7", LineTarget{Kind::descriptor, {}, 7}, "descriptor 7"},
      {"telnet:4", LineTarget{Kind::telnet, {}, 4}, "telnet on descriptor 4"},
      {"telnet:", std::nullopt, ""},
      {"telnet:stdio", LineTarget{Kind::telnet_stdio, {}, -1}, "telnet on standard input and output"},
      {"telnet:stdin", std::nullopt, ""},
      {"/dev/ttyUSB0", LineTarget{Kind::device, "/dev/ttyUSB0", -1}, "/dev/ttyUSB0"},
      {"fd:", std::nullopt, ""},
      {"stdio-typo", std::nullopt, ""},
      {"dev/ttyUSB0", std::nullopt, ""},
      {"fd:x1", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const TargetCase& c : cases) {
    EXPECT_EQ(parse_line_target(c.value), c.target) << c.value;
    if (c.target) {
      EXPECT_EQ(describe(*c.target), c.described);
    }
  }
  ::unsetenv("TAVOLEN_COM4");
  // With the variable unset the port falls back to its usual device. Ports count from 1 and
  // devices from 0, so port 4 is /dev/ttyS3.
  EXPECT_EQ(DeviceLineFactory().target_of(4), (LineTarget{Kind::device, "/dev/ttyS3", -1}));
}

// The console must never paint into the caller's line: every route over standard output counts.
TEST(LineTarget, TheCallerIsOnStdioForEveryRouteOverStandardOutput) {
  struct Case {
    const char* value;  // TAVOLEN_COM3
    bool on_stdio;
  };
  const Case cases[] = {{"stdio", true},   {"telnet:stdio", true}, {"fd:1", false},
                        {"telnet:1", false}, {"/dev/ttyS2", false}, {"stdio-typo", false}};
  // The question names no port, so the others are cleared and COM3 alone decides the answer.
  for (int port : {1, 2, 4}) ::unsetenv(("TAVOLEN_COM" + std::to_string(port)).c_str());
  for (const Case& c : cases) {
    ScopedEnv env("TAVOLEN_COM3", c.value);
    EXPECT_EQ(DeviceLineFactory().caller_on_stdio(), c.on_stdio) << c.value;
  }
}

TEST(LineTarget, PortsThatCannotBeOpenedSayWhereAndWhy) {
  // Opening and closing a file gives a descriptor number that is valid but free, which a made-up
  // number would not ensure.
  int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  ::close(fd);  // its number is now free
  struct Case {
    std::string value;
    // For a value that can be read this names the port and its place; for one that cannot, it
    // repeats the setting as it was written.
    std::string where;
    std::string reason;
    // The system's error where one lies behind the refusal, and 0 where the value itself or a
    // closed descriptor is the reason.
    int error_number;
  };
  const Case cases[] = {
      {"fd:" + std::to_string(fd), "COM3 at descriptor " + std::to_string(fd),
       "descriptor " + std::to_string(fd) + " is not open", 0},
      {"/nonexistent/ttyS9", "COM3 at /nonexistent/ttyS9", "No such file or directory", ENOENT},
      {"/dev/null", "COM3 at /dev/null", "not a terminal device", ENOTTY},
      {"stdio-typo", "TAVOLEN_COM3=stdio-typo", "not a device path, \"stdio\", \"fd:N\" or \"telnet:N\"", 0},
      {"fd:x", "TAVOLEN_COM3=fd:x", "not a device path, \"stdio\", \"fd:N\" or \"telnet:N\"", 0},
  };
  DeviceLineFactory lines;
  for (const Case& c : cases) {
    ScopedEnv env("TAVOLEN_COM3", c.value);
    std::string where, reason;
    // No row expects -1, so a call that left the number untouched would fail the check.
    int error_number = -1;
    EXPECT_EQ(lines.open(3, true, where, reason, error_number), nullptr) << c.value;
    EXPECT_EQ(where, c.where);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(error_number, c.error_number) << c.value;
  }
}

// The factory reads its settings from the environment it is given, not the process's; a TAVOLEN_COMn
// that cannot be read is told in the same words whether the door opens the port or the check judges it.
TEST(LineTarget, SettingsComeFromTheGivenEnvironmentAndABadPortIsToldAlike) {
  // COM3 is set but empty while COM4 is not set at all. The first is refused as unreadable, the
  // second takes its default device.
  FakeEnvironment environment({{"TAVOLEN_COM1", "stdio"}, {"TAVOLEN_COM2", "stdio-typo"}, {"TAVOLEN_COM3", ""},
                               {"TAVOLEN_LINE_ENDS", "lf"}, {"TAVOLEN_STALL_SECONDS", "7"}});
  ScopedEnv process("TAVOLEN_COM1", "/dev/ttyS9");  // never looked at
  DeviceLineFactory lines(environment);
  EXPECT_EQ(lines.target_of(1), (LineTarget{LineTarget::Kind::stdio, {}, -1}));
  EXPECT_EQ(lines.target_of(4), (LineTarget{LineTarget::Kind::device, "/dev/ttyS3", -1}));
  EXPECT_TRUE(lines.caller_on_stdio());
  for (int port : {2, 3}) {
    SCOPED_TRACE(port);
    std::string opened_where, opened_reason, judged_where, judged_reason;
    int error_number = -1;
    EXPECT_EQ(lines.open(port, true, opened_where, opened_reason, error_number), nullptr);
    EXPECT_FALSE(lines.can_open(port, judged_where, judged_reason));
    // For port 3 this is "TAVOLEN_COM3=" with nothing after the equals sign.
    EXPECT_EQ(opened_where, "TAVOLEN_COM" + std::to_string(port) + "=" + environment.variables["TAVOLEN_COM" + std::to_string(port)]);
    EXPECT_EQ(judged_where, opened_where);
    EXPECT_EQ(judged_reason, opened_reason);
    EXPECT_EQ(opened_reason, "not a device path, \"stdio\", \"fd:N\" or \"telnet:N\"");
  }
  std::string where, reason;
  std::optional<LineOptions> options = line_options_from_environment(environment, where, reason);
  ASSERT_TRUE(options.has_value()) << where;
  EXPECT_TRUE(options->lf_line_ends);
  EXPECT_EQ(options->stall_seconds, 7);
  // The whole map is replaced, so the line settings above are gone and the picture settings are
  // read from this one variable.
  environment.variables = {{"TAVOLEN_WITHOUT_RIP", "pictures"}};
  EXPECT_EQ(picture_settings_from_environment(environment).without_rip,
            picture_settings_from([](const char* name) {
              return std::string(name) == "TAVOLEN_WITHOUT_RIP" ? "pictures" : "";
            }).without_rip);
  // Guards the comparison above: if both readers ignored the variable, they would agree on the
  // default and the test would pass for nothing.
  EXPECT_NE(picture_settings_from_environment(environment).without_rip, PictureSettings{}.without_rip);
}

TEST(LineTarget, APortIsJudgedWithoutOpeningIt) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  // The test holds the slave open itself so that it can compare the settings before and after. The
  // same descriptor also serves as the fd:N row.
  int watch = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watch, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(watch, &before), 0);
  // An array and not a literal, because mkstemp writes the chosen name into it. The file is the
  // case of a path that exists but is no terminal.
  char file_pattern[] = "/tmp/tavolen-port-XXXXXX";
  int file = ::mkstemp(file_pattern);
  ASSERT_GE(file, 0);
  ::close(file);
  int closed = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(closed, 0);
  ::close(closed);  // its number is now free
  struct Case {
    std::string value;
    bool usable;
    std::string reason;
  };
  const Case cases[] = {
      {slave, true, ""},
      {"stdio", true, ""},
      {"telnet:stdio", true, ""},
      {"fd:" + std::to_string(watch), true, ""},
      {"fd:" + std::to_string(closed), false, "descriptor " + std::to_string(closed) + " is not open"},
      {"/nonexistent/ttyS9", false, "No such file or directory"},
      {file_pattern, false, "not a terminal device"},
      {"fd:x", false, "not a device path, \"stdio\", \"fd:N\" or \"telnet:N\""},
  };
  DeviceLineFactory lines;
  for (const Case& c : cases) {
    ScopedEnv env("TAVOLEN_COM2", c.value);
    std::string where, reason;
    EXPECT_EQ(lines.can_open(2, where, reason), c.usable) << c.value;
    EXPECT_EQ(reason, c.reason) << c.value;
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(watch, &after), 0);
  // By now the same terminal has been judged twice, once by path and once by descriptor, and
  // neither may have switched it to raw mode.
  EXPECT_TRUE(same_settings(before, after));
  // A timeout of 0 just asks whether something is there already, without waiting.
  pollfd waiting{master, POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "nothing was sent";
  ::unlink(file_pattern);
  ::close(watch);
  ::close(master);
}

// A pseudo-terminal whose slave is COM1; the test holds the master, the caller's side.
class SerialLinkOverPty : public ::testing::Test {
 protected:
  // The order matters: the slave must be unlocked before it can be opened, the setting must be in
  // place before the link opens the port, and found_ must be taken before the link changes the
  // terminal.
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    // Held in an optional because the slave's name is known only now. It lasts as long as the
    // fixture, so the old value returns after TearDown.
    env_.emplace("TAVOLEN_COM1", ::ptsname(master_));
    ASSERT_EQ(::tcgetattr(master_, &found_), 0);
    ASSERT_NO_THROW(link_.open_caller_port(PortRequest{.port = 1}));
    link_.set_carrier_watch(CarrierWatch::report);
    link_.on_carrier_lost([this] { ++carrier_lost_; });
  }
  void TearDown() override {
    // The link closes while the master is still open; the other way round, the close would meet a
    // hang-up. A test that closes the master itself sets master_ to -1.
    link_.close_caller_port();
    if (master_ >= 0) ::close(master_);
  }
  // Waits for and reads `count` bytes through the link.
  std::string receive(std::size_t count) {
    std::string got;
    pollfd watch{link_.poll_fd(), POLLIN, 0};
    // The link is asked before poll, because bytes it has already taken in no longer show on the
    // descriptor. The inner loop empties the link and may go past `count`.
    while (got.size() < count && (link_.caller_input_waiting() || ::poll(&watch, 1, 2000) > 0)) {
      while (link_.caller_input_waiting()) got += static_cast<char>(link_.read_caller_byte());
    }
    return got;
  }

  int master_ = -1;
  std::optional<ScopedEnv> env_;
  termios found_{};
  // Declared before link_, which is built from it: members are built in the order they are
  // declared.
  DeviceLineFactory lines_;
  SerialLink link_{lines_};
  int carrier_lost_ = 0;
};

TEST_F(SerialLinkOverPty, SendsEveryByteRawAndInOrder) {
  // In all 260 bytes. The pairs CR LF and LF CR at the end would expose a terminal that still
  // translated line ends on output.
  std::string line = all_bytes() + "\r\n" + "\n\r";
  link_.send_to_caller(line);
  EXPECT_EQ(read_bytes(master_, line.size()), line);
  EXPECT_EQ(carrier_lost_, 0);
}

TEST_F(SerialLinkOverPty, ReceivesEveryByteRawAndInOrder) {
  // The 256 values include the control characters for interrupt, end of file and flow control,
  // which a terminal not in raw mode would act on instead of passing on.
  std::string sent = all_bytes() + "\r\n";
  write_bytes(master_, sent);
  EXPECT_EQ(receive(sent.size()), sent);
  EXPECT_FALSE(link_.caller_input_waiting());
  // Reading with nothing waiting gives 0, the same as a real zero byte, so a caller must ask
  // caller_input_waiting first to tell them apart.
  EXPECT_EQ(link_.read_caller_byte(), 0);
}

TEST_F(SerialLinkOverPty, DiscardDropsWhatArrived) {
  write_bytes(master_, "junk");
  pollfd watch{link_.poll_fd(), POLLIN, 0};
  // The junk must have reached the link's side before it is discarded, or it could arrive
  // afterwards and be read in place of "S".
  ASSERT_EQ(::poll(&watch, 1, 2000), 1);
  link_.discard_caller_input();
  write_bytes(master_, "S");
  EXPECT_EQ(receive(1), "S");
}

TEST_F(SerialLinkOverPty, TheLineIsRawWhileOpenAndPutBackAtClose) {
  termios open_settings{};
  // On Linux the master reports the settings of the slave, so the test can watch the terminal
  // without opening it.
  ASSERT_EQ(::tcgetattr(master_, &open_settings), 0);
  EXPECT_EQ(open_settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(open_settings.c_oflag & OPOST, 0u);
  // TearDown closes the link once more, so this test also relies on a second close doing no harm.
  link_.close_caller_port();
  termios closed_settings{};
  ASSERT_EQ(::tcgetattr(master_, &closed_settings), 0);
  EXPECT_TRUE(same_settings(closed_settings, found_));
}

TEST_F(SerialLinkOverPty, AStdioTerminalIsPutBackEvenWhenTheDoorExitsWithoutClosing) {
  int keep_open = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);  // so the master never sees a hang-up
  ASSERT_GE(keep_open, 0);
  // The link from SetUp lets go first, so the terminal is back at found_ and any later change is
  // the child's.
  link_.close_caller_port();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int slave = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    // The slave becomes the child's standard input and output, so "stdio" there is a real
    // terminal. Exit codes 2 and 3 tell the parent which step failed.
    if (slave < 0 || ::dup2(slave, STDIN_FILENO) < 0 || ::dup2(slave, STDOUT_FILENO) < 0) ::_exit(2);
    ::close(slave);
    std::string where, reason;
    ::setenv("TAVOLEN_COM1", "stdio", 1);
    int error_number = 0;
    // Released from its owner so that no destructor runs at exit and puts the terminal back in
    // place of the safety net under test.
    static Line* never_closed = DeviceLineFactory().open(1, true, where, reason, error_number).release();
    if (!never_closed || !never_closed->send("up")) ::_exit(3);
    pollfd go{STDIN_FILENO, POLLIN, 0};
    ::poll(&go, 1, 5000);  // until the parent has read "up": a closed terminal loses what it held
    std::exit(0);  // no close: only the exit-time safety net puts the terminal back
  }
  EXPECT_EQ(read_bytes(master_, 2), "up");
  // A single key without a line end is enough to wake the child, because its terminal is raw;
  // otherwise it would wait out its five seconds.
  write_bytes(master_, "k");
  int status = 0;
  // The settings are read only after the child has ended, when its exit-time handlers have run.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  termios after{};
  ASSERT_EQ(::tcgetattr(master_, &after), 0);
  EXPECT_TRUE(same_settings(after, found_));
  ::close(keep_open);
}

TEST_F(SerialLinkOverPty, ClosingTheCallersSideIsALostCarrier) {
  ::close(master_);
  master_ = -1;
  // Asking for input is what finds the hang-up. The send below meets it again and reports it
  // again, so the count goes from 1 to 2.
  EXPECT_FALSE(link_.caller_input_waiting());
  EXPECT_EQ(carrier_lost_, 1);
  link_.send_to_caller("nobody hears this");
  EXPECT_EQ(carrier_lost_, 2);
  // With the line gone there is no descriptor to watch, and poll skips an entry whose number is
  // negative.
  EXPECT_EQ(link_.poll_fd(), -1);
}

TEST_F(SerialLinkOverPty, ASendFindsTheHangUpWithoutReadingFirst) {
  ::close(master_);
  master_ = -1;
  link_.send_to_caller("nobody hears this");
  EXPECT_EQ(carrier_lost_, 1);
}

// A connected socket pair; the door's end is handed over as fd:N.
class DescriptorLine : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer_ = fds[0];
    // The setting is needed only while the port is opened, so it may end with SetUp though the
    // line lives on.
    ScopedEnv env("TAVOLEN_COM2", "fd:" + std::to_string(fds[1]));
    std::string where, reason;
    int error_number = 0;
    line_ = lines_.open(2, true, where, reason, error_number);
    ASSERT_NE(line_, nullptr) << reason;
    EXPECT_EQ(where, "COM2 at descriptor " + std::to_string(fds[1]));
  }
  void TearDown() override {
    // The line is null when opening it failed in SetUp, and TearDown still runs then.
    if (line_) line_->close();
    ::close(peer_);
  }
  // Everything the line has received after the peer's bytes had time to come.
  std::string received() {
    pollfd watch{line_->poll_fd(), POLLIN, 0};
    ::poll(&watch, 1, 2000);
    std::string buffer;
    line_->receive(buffer, caller_read_bound);
    return buffer;
  }

  int peer_ = -1;
  DeviceLineFactory lines_;
  std::unique_ptr<Line> line_;
};

TEST_F(DescriptorLine, CarriesBytesBothWays) {
  EXPECT_TRUE(line_->send(all_bytes()));
  EXPECT_EQ(read_bytes(peer_, 256), all_bytes());
  // A plain descriptor changes nothing: the lone CR and the byte 255, which has a meaning in
  // telnet, both arrive as sent.
  write_bytes(peer_, "S\r\xff");
  EXPECT_EQ(received(), "S\r\xff");
  EXPECT_TRUE(line_->carrier());
}

TEST_F(DescriptorLine, ThePeerClosingIsALostCarrierAfterItsLastBytes) {
  write_bytes(peer_, "Q");
  ::shutdown(peer_, SHUT_WR);
  // Bytes sent before the close must be delivered first; the loss shows after them. The peer has
  // shut only its sending side, yet the door's own send is refused too.
  EXPECT_EQ(received(), "Q");
  EXPECT_FALSE(line_->carrier());
  EXPECT_FALSE(line_->send("x"));
}

TEST_F(DescriptorLine, APeerThatHasFinishedIsGoneBeforeAnythingIsRead) {
  ::shutdown(peer_, SHUT_WR);
  // No receive comes before this, so the question about the carrier has to look at the socket
  // itself.
  EXPECT_FALSE(line_->carrier());
}

TEST_F(DescriptorLine, DroppingDtrShutsTheSocketDown) {
  line_->set_dtr(false);
  EXPECT_FALSE(line_->carrier());
  EXPECT_EQ(read_bytes(peer_, 1), "");  // end of stream, not a wait
}

// Two pipes standing in for the door's standard input and output, given as stdio is.
class StdioLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // In each pair the first number is the read end and the second the write end, so the two pipes
    // are laid crosswise: the caller writes what the door reads, and the reverse.
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    caller_writes_ = in[1];
    door_in_ = in[0];
    door_out_ = out[1];
    caller_reads_ = out[0];
    std::string reason;
    line_ = StreamLine::take_over(door_in_, door_out_, {false, true}, false, reason);
    ASSERT_NE(line_, nullptr) << reason;
  }
  void TearDown() override {
    // The line goes before the descriptors are closed, so that it does not work on numbers already
    // given back.
    line_.reset();
    for (int fd : {caller_writes_, door_in_, door_out_, caller_reads_}) ::close(fd);
  }

  int caller_writes_ = -1, door_in_ = -1, door_out_ = -1, caller_reads_ = -1;
  std::unique_ptr<StreamLine> line_;
};

TEST_F(StdioLine, EndOfInputIsALostCarrier) {
  EXPECT_TRUE(line_->carrier());
  ::close(caller_writes_);
  caller_writes_ = -1;
  std::string buffer;
  // On a pipe the caller's going shows as the end of input, which this read meets.
  line_->receive(buffer, caller_read_bound);
  EXPECT_FALSE(line_->carrier());
}

TEST_F(StdioLine, DroppingDtrHangsUpAndKeepsTheNumbersTaken) {
  EXPECT_TRUE(line_->send("bye\r\n"));
  line_->set_dtr(false);
  // Asks for six bytes where five were sent, so the loop goes on to meet the end of the stream.
  EXPECT_EQ(read_bytes(caller_reads_, 6), "bye\r\n");  // then the end of stream
  struct stat info {};
  // The number still answers, now for another file. Were it left free, the next file opened could
  // take it and receive whatever is written to standard output.
  ASSERT_EQ(::fstat(door_out_, &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));  // /dev/null now
  EXPECT_FALSE(line_->carrier());
  EXPECT_EQ(line_->poll_fd(), -1);
}

TEST_F(StdioLine, CloseLeavesTheDescriptorsBlockingAsFound) {
  // This flag belongs to the open file and not to the number, so other processes sharing it would
  // be affected if it were left on after the close.
  EXPECT_NE(::fcntl(door_in_, F_GETFL) & O_NONBLOCK, 0);
  line_->close();
  EXPECT_EQ(::fcntl(door_in_, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(::fcntl(door_out_, F_GETFL) & O_NONBLOCK, 0);
}

TEST(LineOptions, TheEnvironmentSetsLineEndsAndStallTime) {
  struct Case {
    std::string ends, stall;
    std::optional<LineOptions> options;
    std::string where;
  };
  // Empty values give the defaults: CR LF and 60 seconds. Zero is a valid stall time, but a sign
  // or a fraction is refused, and the line-end words count only in lower case.
  const Case cases[] = {
      {"", "", LineOptions{line_gather_bytes, false, 60}, ""},
      {"crlf", "0", LineOptions{line_gather_bytes, false, 0}, ""},
      {"lf", "5", LineOptions{line_gather_bytes, true, 5}, ""},
      {"LF", "", std::nullopt, "TAVOLEN_LINE_ENDS=LF"},
      {"cr", "", std::nullopt, "TAVOLEN_LINE_ENDS=cr"},
      {"", "-1", std::nullopt, "TAVOLEN_STALL_SECONDS=-1"},
      {"", "1.5", std::nullopt, "TAVOLEN_STALL_SECONDS=1.5"},
  };
  for (const Case& c : cases) {
    ScopedEnv ends("TAVOLEN_LINE_ENDS", c.ends);
    ScopedEnv stall("TAVOLEN_STALL_SECONDS", c.stall);
    std::string where, reason;
    std::optional<LineOptions> options = line_options_from_environment(process_environment(), where, reason);
    // Stops the test on a mismatch, because the lines below read through both optionals.
    ASSERT_EQ(options.has_value(), c.options.has_value()) << c.ends << " " << c.stall;
    EXPECT_EQ(where, c.where);
    if (!options) continue;
    EXPECT_EQ(options->lf_line_ends, c.options->lf_line_ends);
    EXPECT_EQ(options->stall_seconds, c.options->stall_seconds);
    EXPECT_EQ(options->gather_bytes, c.options->gather_bytes);
  }
}

TEST(Telnet, CommandsAreTakenOutOfTheCallersBytesWhereverTheReadsSplitThem) {
  using namespace std::string_literals;
  struct Case {
    std::string from_client, data;
  };
  // The s suffix keeps rows with zero bytes whole, where a plain literal would end at the first
  // one. Some literals are cut in two because a hex escape would otherwise swallow a following
  // "A".
  const Case cases[] = {
      {"S\xFF\xF1Q", "SQ"},                                // NOP
      {"\xFF\xF6R", "R"},                                   // AYT
      {"\xFF\xFF", "\xFF"},                                 // a data byte 255
      {"\xFF\xFB\x01\xFF\xFD\x03X\xFF\xFCQ\xFF\xFEQ", "X"},    // options, even one that is "Q"
      {"\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0S"s, "S"},          // a window size
      {"\xFF\xFA\x18\xFF\xFFQ\xFF\xF0" "A"s, "A"},             // an escaped 255 inside one
      {"\r\0\r\n\r"s, "\r\r\n\r"},                             // CR NUL is CR; CR LF stays
      {"\r\xFF\xF1\0"s, "\r\0"s},                                // a NUL not right after the CR stays
  };
  for (const Case& c : cases) {
    // Both ends are included, so the whole text also goes through in the first call alone and in
    // the second alone. The first row has four bytes and so is tried at five places.
    for (std::size_t split = 0; split <= c.from_client.size(); ++split) {
      // A new decoder for each split, but the same one for both halves: it has to remember a
      // half-seen command between the calls.
      TelnetDecoder decoder;
      std::string data;
      decoder.decode(std::string_view(c.from_client).substr(0, split), data);
      decoder.decode(std::string_view(c.from_client).substr(split), data);
      EXPECT_EQ(data, c.data) << testing::PrintToString(c.from_client) << " split at " << split;
    }
  }
  std::string wire;
  // Each of the three bytes 255 is sent twice, so five bytes become eight on the wire.
  double_iac("\xFF" "a\xFF\xFF" "b", wire);
  EXPECT_EQ(wire, "\xFF\xFF" "a\xFF\xFF\xFF\xFF" "b");
}

// Everything the pseudo-terminal's master can read now, waiting at most `milliseconds` for the first byte.
std::string read_now(int fd, int milliseconds) {
  std::string got;
  char buffer[65536];
  pollfd watch{fd, POLLIN, 0};
  // After the first bytes the wait drops to 50 milliseconds, so a burst that comes in pieces is
  // read together and a short silence ends it.
  while (::poll(&watch, 1, got.empty() ? milliseconds : 50) > 0) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

TEST_F(SerialLinkOverPty, GatheredBytesGoOutWhenAGatherIsFullOrItEnds) {
  EXPECT_EQ(link_.gather("\f\r\n"), 3u);  // the first send after a wait goes out at once
  EXPECT_EQ(read_now(master_, 2000), "\f\r\n");
  EXPECT_EQ(link_.gather("menu\r\n"), 6u);
  EXPECT_EQ(read_now(master_, 100), "");  // the next ones are gathered
  link_.end_gather();
  EXPECT_EQ(read_now(master_, 2000), "menu\r\n");
  link_.gather("!");
  // With the "!" before it this makes one byte more than a gather holds, so something has to go
  // out although nobody ends the gather.
  std::string full(line_gather_bytes, 'x');
  EXPECT_EQ(link_.gather(full), full.size());
  std::string got = read_now(master_, 2000);
  EXPECT_GT(got.size(), 1u);  // a full gather goes out without waiting for its end
  // The line may take only part at a time. Each read by the master makes room, and the next push
  // can then send more of what is held.
  while (link_.held()) {
    link_.push();
    got += read_now(master_, 100);
  }
  EXPECT_EQ(got, "!" + full);
  EXPECT_EQ(carrier_lost_, 0);
}

TEST_F(SerialLinkOverPty, WhileTheLineHoldsBackAtMostOneGatherWaitsAndAnEventDropsIt) {
  std::string handed;
  // The limit of 16 MiB ends the loop even if the line never fills; the check on held() below then
  // fails.
  for (int n = 0; handed.size() < 16 * 1024 * 1024; ++n) {
    // Numbered lines make every part of the text different, so a lost or repeated piece would
    // break the comparison with what arrived.
    std::string line = "line " + std::to_string(n) + "\r\n";
    std::size_t dealt = link_.gather(line);
    // Only the part the link accepted counts as handed over, since the rest stays with the caller
    // of gather.
    handed += line.substr(0, dealt);
    if (dealt < line.size()) break;  // the caller reads nothing, so the line fills up
  }
  ASSERT_TRUE(link_.held());
  EXPECT_EQ(link_.gather("more"), 0u);  // nothing more is gathered while a write is held back
  link_.cut_short();
  EXPECT_FALSE(link_.held());
  std::string got = read_now(master_, 2000);
  // What arrived must be an unbroken beginning of what was handed over. The rest is what the event
  // dropped: more than nothing, and at most one gather.
  EXPECT_TRUE(handed.starts_with(got));
  EXPECT_GT(handed.size(), got.size());
  EXPECT_LE(handed.size() - got.size(), line_gather_bytes);
}

TEST(SerialLinkLineEnds, WithLfEndsEveryCrLfGoesOutAsLf) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  ScopedEnv port("TAVOLEN_COM1", ::ptsname(master));
  ScopedEnv ends("TAVOLEN_LINE_ENDS", "lf");
  DeviceLineFactory lines;
  SerialLink link(lines);
  ASSERT_NO_THROW(link.open_caller_port(PortRequest{.port = 1}));
  // The pieces part a CR from its LF, as in "two\r" and then "\nthree", so a CR at the end of a
  // piece cannot be judged until the next byte is known. In "\r\r\n" just the second CR belongs to
  // the pair, leaving "\r\n". The last CR has nothing after it and goes out when the gather ends.
  for (std::string_view text : {"one\r\n", "two\r", "\nthree\r\r\n", "\n\r\n\r", "x\r"}) link.gather(text);
  link.end_gather();
  EXPECT_EQ(read_now(master, 2000), "one\ntwo\nthree\r\n\n\n\rx\r");
  link.send_to_caller("\f\r\n!|*\r\n");
  EXPECT_EQ(read_now(master, 2000), "\f\n!|*\n");
  link.close_caller_port();
  ::close(master);
}

TEST_F(StdioLine, CloseWaitsUntilThePipeHasBeenReadButNotPastItsDeadline) {
  ASSERT_TRUE(line_->send("bye\r\n"));
  std::string got;
  // The reader starts late on purpose, so the close finds unread bytes in the pipe and has to wait
  // for them.
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    got = read_bytes(caller_reads_, 5);
  });
  auto start = std::chrono::steady_clock::now();
  line_->close();
  auto waited = std::chrono::steady_clock::now() - start;
  reader.join();
  EXPECT_EQ(got, "bye\r\n");
  // The limit is 250 rather than 300 milliseconds because the clock starts a little after the
  // thread may have begun to sleep.
  EXPECT_GE(waited, std::chrono::milliseconds(250));

  std::string reason;
  // A second line can be taken over the same pipes because the close left both descriptors open.
  auto unread = StreamLine::take_over(door_in_, door_out_, {false, true}, false, reason);
  ASSERT_NE(unread, nullptr) << reason;
  ASSERT_TRUE(unread->send("nobody reads this"));
  start = std::chrono::steady_clock::now();
  // Nobody reads now, so only the deadline of 0.3 seconds can end this wait; the upper bound of
  // two seconds allows for a slow machine.
  unread->close_within(0.3);
  waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::seconds(2));
}

TEST(StreamLineSink, EachKindOfDescriptorIsKnown) {
  int pipe_fds[2], pair[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  int null = ::open("/dev/null", O_WRONLY);
  EXPECT_EQ(sink_of(pipe_fds[1]), StreamLine::Sink::pipe);
  EXPECT_EQ(sink_of(pair[0]), StreamLine::Sink::socket);
  EXPECT_EQ(sink_of(slave), StreamLine::Sink::pseudo_terminal);
  // /dev/null is a character device but no terminal, so it must not be taken for one.
  EXPECT_EQ(sink_of(null), StreamLine::Sink::other);
  for (int fd : {pipe_fds[0], pipe_fds[1], pair[0], pair[1], master, slave, null}) ::close(fd);
}

}  // namespace
}  // namespace tavolen

namespace tavolen {
namespace {

using namespace std::string_literals;

// A caller's flood at loopback speed on a socket, plain or telnet (keys among telnet commands and a
// subnegotiation, so that a telnet byte lost to the bound would show), for a second and a half: every
// look at the line keeps caller_input_bound bytes at most and comes back at once, the flood is counted
// and noted once, every kept byte is the caller's data, and the key sent after the flood arrives.
TEST(FloodedLine, EachLookKeepsTheBoundAndTheLineStillWorks) {
  struct Route {
    const char* prefix;
    std::string chunk;  // as sent
    std::string keys;   // the caller's data in it
  };
  // One telnet chunk is 18 bytes, of which six are data: five "z" and one 255 sent doubled. The
  // command and the window size between them must leave no trace among the keys.
  const Route routes[] = {
      {"fd:", "zzzz", "z"},
      {"telnet:", "zz\xFF\xF1zz\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0z\xFF\xFF"s, "z\xFF"},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.prefix);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    ScopedEnv env("TAVOLEN_COM2", route.prefix + std::to_string(fds[1]));
    DeviceLineFactory lines;
    SerialLink link(lines);
    int notes = 0;
    link.on_input_dropped([&notes] { ++notes; });
    ASSERT_NO_THROW(link.open_caller_port(PortRequest{.port = 2}));
    std::string flood;
    while (flood.size() < 65536) flood += route.chunk;
    std::atomic<bool> stop{false};
    std::thread caller([&] {
      // The sends do not block, so the thread keeps coming back to look at `stop`. When the socket
      // is full it waits for room, but at most 50 milliseconds.
      pollfd room{fds[0], POLLOUT, 0};
      while (!stop) {
        if (::send(fds[0], flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) continue;
        if (errno == EAGAIN) ::poll(&room, 1, 50);
        else if (errno != EINTR) break;
      }
    });
    std::size_t most_kept = 0, looks = 0;
    bool only_keys = true;
    auto slowest = std::chrono::steady_clock::duration::zero();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
      const auto before = std::chrono::steady_clock::now();
      // Called for what it does, which is to take in what the line holds; the answer is not
      // needed, and the time it takes is measured.
      link.caller_input_waiting();
      slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
      // The count is taken before the keys are read, because reading uses them up. Emptying the
      // link each time gives the next look the full bound to fill.
      const std::size_t kept = link.unread_input();
      for (std::size_t k = 0; k < kept; ++k) {
        only_keys = only_keys && route.keys.find(static_cast<char>(link.read_caller_byte())) != std::string::npos;
      }
      most_kept = std::max(most_kept, kept);
      ++looks;
    }
    stop = true;
    // The sender must have stopped before the rest is dropped, or the loop below might not find
    // the 200 milliseconds of silence it ends on.
    caller.join();
    pollfd watch{link.poll_fd(), POLLIN, 0};
    do {
      link.discard_caller_input();  // the rest of the flood, as the door drops it before a prompt
    } while (::poll(&watch, 1, 200) > 0);
    ::send(fds[0], "Q", 1, MSG_NOSIGNAL);
    // "Q" does not occur in either chunk, so finding it proves that the key sent after the flood
    // came through and is not a leftover.
    bool got_q = false;
    for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !got_q && std::chrono::steady_clock::now() < give_up;) {
      if (!link.caller_input_waiting()) ::poll(&watch, 1, 100);
      while (!got_q && link.caller_input_waiting()) got_q = link.read_caller_byte() == 'Q';
    }
    EXPECT_TRUE(got_q);
    EXPECT_LE(most_kept, caller_input_bound);
    // Keeps the bound and the timing from passing for nothing: with no looks at all, both maxima
    // would still be zero.
    EXPECT_GT(looks, 10u);
    EXPECT_LT(slowest, std::chrono::milliseconds(500));
    EXPECT_TRUE(only_keys);
    EXPECT_GT(link.input_dropped(), 0u);
    // The count of dropped bytes grows through the whole flood, while the handler is told of it a
    // single time.
    EXPECT_EQ(notes, 1);
    link.close_caller_port(0);
    ::close(fds[0]);
  }
}

}  // namespace
}  // namespace tavolen
