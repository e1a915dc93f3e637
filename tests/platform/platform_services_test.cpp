// The clock, the signal watcher, the wait in poll() and the real platform's choice of console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/poll_waiter.h"
#include "platform/self_pipe.h"
#include "platform/write_all.h"
#include "platform/real_platform.h"
#include "platform/signal_watcher.h"
#include "platform/system_clock.h"

namespace tavolen {
namespace {

TEST(PlatformClock, FormatsTimeAndDateWithLeadingZeros) {
  std::tm morning{};
  morning.tm_hour = 9;
  morning.tm_min = 5;
  morning.tm_sec = 3;
  morning.tm_mon = 0;
  morning.tm_mday = 7;
  morning.tm_year = 2001 - 1900;
  EXPECT_EQ(format_time_of_day(morning), "09:05:03");
  EXPECT_EQ(format_date(morning), "01-07-2001");
  std::tm evening{};
  evening.tm_hour = 23;
  evening.tm_min = 59;
  evening.tm_sec = 59;
  evening.tm_mon = 11;
  evening.tm_mday = 25;
  evening.tm_year = 1995 - 1900;
  EXPECT_EQ(format_time_of_day(evening), "23:59:59");
  EXPECT_EQ(format_date(evening), "12-25-1995");
}

TEST(PlatformClock, SecondsSinceMidnightAgreeWithTheTimeText) {
  SystemClock clock;
  std::string text = clock.time_text();
  double seconds = clock.seconds_since_midnight();
  int whole = std::stoi(text.substr(0, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60 + std::stoi(text.substr(6, 2));
  ASSERT_GE(seconds, 0);
  ASSERT_LT(seconds, 86401);
  double behind = seconds - whole;
  EXPECT_TRUE((behind >= 0 && behind < 2) || seconds < 2) << text << " vs " << seconds;
  EXPECT_EQ(clock.date_text().size(), 10u);
}

TEST(PlatformPollWaiter, RoundsTimeoutsUpToWholeMilliseconds) {
  const std::pair<double, int> cases[] = {{1.0, 1000}, {0.9994, 1000}, {0.0000001, 1}, {2.5, 2500},
                                          {0, 0},      {-3, 0},        {1e12, INT_MAX}};
  for (const auto& [seconds, milliseconds] : cases) EXPECT_EQ(poll_milliseconds(seconds), milliseconds) << seconds;
}

TEST(PlatformPollWaiter, ReturnsAsSoonAsTheLineOrTheKeyboardHasInput) {
  int line[2], keyboard[2];
  ASSERT_EQ(::pipe(line), 0);
  ASSERT_EQ(::pipe(keyboard), 0);
  PollWaiter waiter(keyboard[0], -1);
  ASSERT_EQ(::write(line[1], "x", 1), 1);
  waiter.wait_for_input(3600, line[0]);  // would hang for an hour if the line were not watched
  char byte;
  ASSERT_EQ(::read(line[0], &byte, 1), 1);
  ASSERT_EQ(::write(keyboard[1], "k", 1), 1);
  waiter.wait_for_input(3600, line[0]);
  for (int fd : {line[0], line[1], keyboard[0], keyboard[1]}) ::close(fd);
}

TEST(PlatformSignals, CaughtSignalsAreTakenOnceOldestFirst) {
  SignalWatcher watcher;
  EXPECT_THROW(SignalWatcher second, std::runtime_error);
  EXPECT_FALSE(SignalWatcher::signal_pending());
  std::raise(SIGTERM);
  std::raise(SIGHUP);
  std::raise(SIGINT);
  EXPECT_TRUE(SignalWatcher::signal_pending());
  PollWaiter waiter(-1, watcher.poll_fd());
  waiter.wait_for_input(3600, -1);  // the pending signals wake it at once
  EXPECT_EQ(watcher.take_signals(), (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
  EXPECT_FALSE(SignalWatcher::signal_pending());
  EXPECT_TRUE(watcher.take_signals().empty());
}

// A self-pipe keeps its bytes in order, tells when a full pipe took no more, leaves errno as found
// (a handler must not change it under the code it interrupts), and closes to -1.
TEST(PlatformSelfPipe, KeepsItsBytesInOrderAndLeavesErrnoAlone) {
  SelfPipe pipe = open_self_pipe("test");
  ASSERT_GE(pipe.read_fd, 0);
  EXPECT_TRUE(take_from_self_pipe(pipe.read_fd).empty());
  errno = EDOM;
  for (unsigned char byte : std::vector<unsigned char>{3, 1, 2}) EXPECT_TRUE(note_in_self_pipe(pipe.write_fd, byte));
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(take_from_self_pipe(pipe.read_fd), (std::vector<unsigned char>{3, 1, 2}));
  std::size_t noted = 0;
  errno = EDOM;
  while (note_in_self_pipe(pipe.write_fd, 9)) ++noted;  // until it is full
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(take_from_self_pipe(pipe.read_fd).size(), noted);
  close_self_pipe(pipe);
  EXPECT_EQ(pipe.read_fd, -1);
  EXPECT_EQ(pipe.write_fd, -1);
  EXPECT_FALSE(note_in_self_pipe(pipe.write_fd, 1));
}

// Every byte goes out over many short writes (a pipe takes 64 KiB at a time); a failing write is
// told by its error number, and a full non-blocking pipe is not waited for.
TEST(PlatformWriteAll, WritesEveryByteOrTellsTheError) {
  SignalWatcher watcher;  // SIGPIPE ignored
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string bytes(1 << 20, 'x');
  for (std::size_t k = 0; k < bytes.size(); k += 4099) bytes[k] = static_cast<char>(k % 251);
  std::string got;
  std::thread reader([&] {
    char buffer[1000];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(write_all(fds[1], bytes), 0);
  ::close(fds[1]);
  reader.join();
  EXPECT_EQ(got, bytes);
  ::close(fds[0]);

  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  EXPECT_EQ(write_all(fds[1], bytes), EAGAIN);
  EXPECT_EQ(write_all(fds[0], "x"), EBADF);  // the read end
  ::close(fds[0]);
  EXPECT_EQ(write_all(fds[1], "x"), EPIPE);
  ::close(fds[1]);
}

TEST(PlatformSignals, AWriteToAVanishedReaderFailsInsteadOfKilling) {
  SignalWatcher watcher;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

TEST(PlatformRealPlatform, ACallerOnStdioPutsTheTranscriptInTavolenConsole) {
  char pattern[] = "/tmp/tavolen-console-XXXXXX";
  int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "before\n", 7), 7);
  ::close(fd);
  ::setenv("TAVOLEN_COM1", "stdio", 1);
  ::setenv("TAVOLEN_CONSOLE", pattern, 1);
  {
    RealPlatform real;
    Platform& platform = real.platform();
    platform.display.transcript_line("Carrier Lost\x01");
    EXPECT_FALSE(platform.keyboard.next_key().has_value());
    EXPECT_EQ(real.console_note(), "");
    real.restore_terminals();
    real.restore_terminals();
  }
  ::unsetenv("TAVOLEN_COM1");
  ::unsetenv("TAVOLEN_CONSOLE");
  std::ifstream in(pattern);
  std::stringstream text;
  text << in.rdbuf();
  // A transcript in a file that several doors may share marks each line with its door.
  EXPECT_EQ(text.str(), "before\n[pid " + std::to_string(::getpid()) + "] Carrier Lost☺\n");
  ::unlink(pattern);
}

// A TAVOLEN_CONSOLE that is no regular file and no terminal, or a link, is not opened as a transcript
// (a FIFO without a reader would hold the door in its open for ever): the console is silent, the note
// names the path and what it is, and a link's target is left as it was.
TEST(PlatformRealPlatform, ATranscriptIsOnlyAppendedToARegularFile) {
  char pattern[] = "/tmp/tavolen-console-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir((dir + "/dir").c_str(), 0755), 0);
  std::ofstream(dir + "/target") << "untouched";
  ASSERT_EQ(::symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
  struct Case {
    std::string path;
    std::string note;
  };
  const Case cases[] = {
      {dir + "/fifo", dir + "/fifo: a FIFO (named pipe), not a regular file or a terminal"},
      {dir + "/dir", dir + "/dir: a directory, not a regular file or a terminal"},
      {"/dev/null", "/dev/null: a character device that is no terminal, not a regular file or a terminal"},
      {"/dev/zero", "/dev/zero: a character device that is no terminal, not a regular file or a terminal"},
      {dir + "/link", dir + "/link: a symbolic link, which the door does not write through"},
  };
  ::setenv("TAVOLEN_COM1", "stdio", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ::setenv("TAVOLEN_CONSOLE", c.path.c_str(), 1);
    RealPlatform real;
    real.platform().display.transcript_line("Carrier Lost");
    EXPECT_EQ(real.console_note(), c.note);
  }
  ::unsetenv("TAVOLEN_COM1");
  ::unsetenv("TAVOLEN_CONSOLE");
  std::ifstream in(dir + "/target");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "untouched");
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
}  // namespace tavolen
