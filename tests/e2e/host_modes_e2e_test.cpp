// The door under today's BBS hosts: the caller on the door's standard input and output (a cooked
// pseudo-terminal with echo, as the hosts hand it over), or on a socket passed as an open descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "door_node.h"
#include "line_host.h"
#include "node_dir.h"
#include "screens/main_menu.h"

namespace tavolen::e2e {
namespace {

using fake::closing_lines;
using fake::menu_end;
using fake::query;
using Clock = std::chrono::steady_clock;


// The host's end of the caller's line, and the door it started.
class Host {
 public:
  ~Host() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close_fd(ours_);
    close_fd(door_side_);
  }

  // Starts the door on a pseudo-terminal as its standard input and output, the way a host does.
  void start_on_terminal(const NodeDir& node) {
    ours_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(ours_, 0);
    ASSERT_EQ(grantpt(ours_), 0);
    ASSERT_EQ(unlockpt(ours_), 0);
    door_side_ = open(ptsname(ours_), O_RDWR | O_NOCTTY);
    ASSERT_GE(door_side_, 0);
    ASSERT_EQ(tcgetattr(door_side_, &found_), 0);
    ASSERT_TRUE(found_.c_lflag & ECHO);
    ASSERT_TRUE(found_.c_lflag & ICANON);
    launch(node, "stdio", [this] {
      setsid();
      ioctl(door_side_, TIOCSCTTY, 0);
      dup2(door_side_, 0);
      dup2(door_side_, 1);
    });
  }

  // Starts the door with one end of a socket pair as descriptor 3.
  void start_on_socket(const NodeDir& node) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ours_ = pair[0];
    door_side_ = pair[1];
    launch(node, "fd:3", [this] {
      dup2(door_side_, 3);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
    });
    close_fd(door_side_);
  }

  // Starts the door on a socket or on a terminal and answers its query like a RIPscrip terminal.
  void start_and_answer(const NodeDir& node, bool on_socket) {
    if (on_socket) {
      start_on_socket(node);
    } else {
      start_on_terminal(node);
    }
    ASSERT_TRUE(wait_for(query));
    send("RIPSCRIP015400");
    ASSERT_TRUE(wait_for(menu_end));
  }

  // Reads until `pattern` has arrived; false after five seconds.
  bool wait_for(const std::string& pattern) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (received.find(pattern, mark_) == std::string::npos) {
      if (!read_some(deadline)) return false;
    }
    mark_ = received.find(pattern, mark_) + pattern.size();
    return true;
  }

  // Keeps reading for a moment, as a caller looks at the screen before clicking.
  void pause() {
    auto until = Clock::now() + std::chrono::milliseconds(150);
    while (Clock::now() < until) read_some(until);
  }

  void send(const std::string& bytes) { ASSERT_EQ(write(ours_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // Waits up to five seconds for the door to end, reading what it still sends; its exit status or -1.
  int wait_exit() {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        while (read_some(Clock::now() + std::chrono::milliseconds(100))) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > deadline) return -1;
      read_some(Clock::now() + std::chrono::milliseconds(50));
    }
  }

  void hang_up() { close_fd(ours_); }
  void signal(int number) { kill(pid_, number); }
  // The door side's terminal settings now, compared with what the host handed over.
  bool terminal_as_found() const {
    termios now{};
    if (tcgetattr(door_side_, &now) != 0) return false;
    return now.c_lflag == found_.c_lflag && now.c_iflag == found_.c_iflag && now.c_oflag == found_.c_oflag &&
           now.c_cflag == found_.c_cflag;
  }

  std::string received;

 private:
  template <typename Redirect>
  void launch(const NodeDir& node, const char* port, Redirect redirect) {
    node.write_files();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(ours_);  // the host's end stays with the host, or closing it would hang up nobody
      redirect();
      if (chdir(node.root.c_str()) != 0) _exit(127);
      setenv("TAVOLEN_COM1", port, 1);
      unsetenv("TAVOLEN_CONSOLE");
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(TAVOLEN_BINARY, TAVOLEN_BINARY, "node.cfg", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  bool read_some(Clock::time_point deadline) {
    if (ours_ < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd watch{ours_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left > 0 ? left : 0)) <= 0) return false;
    char buffer[4096];
    ssize_t got = read(ours_, buffer, sizeof buffer);
    if (got <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  static void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  int ours_ = -1;
  int door_side_ = -1;
  pid_t pid_ = -1;
  termios found_{};
  std::size_t mark_ = 0;
};

std::string menu_session() {
  std::string menu;
  for (const std::string& line : main_menu_lines()) menu += line + "\r\n";
  return query + "\f\r\n!|*\r\n" + menu + closing_lines;
}

TEST(HostModes, EachModeGivesTheBytesOfASerialSession) {
  for (bool on_socket : {false, true}) {
    SCOPED_TRACE(on_socket ? "socket" : "terminal");
    NodeDir node;
    Host host;
    host.start_and_answer(node, on_socket);
    host.pause();
    host.send("Q");
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_EQ(host.received, menu_session());
    if (!on_socket) {
      EXPECT_TRUE(host.terminal_as_found());
    }
  }
}

TEST(HostModes, AHangUpInEachModeEndsTheDoorPromptly) {
  struct Case {
    const char* what;
    bool on_socket;
    bool by_signal;
  };
  const Case cases[] = {{"terminal closed", false, false}, {"terminal SIGHUP", false, true},
                        {"socket closed", true, false}, {"socket SIGHUP", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDir node;
    Host host;
    host.start_and_answer(node, c.on_socket);
    if (c.by_signal) {
      host.signal(SIGHUP);
    } else {
      host.hang_up();
    }
    EXPECT_EQ(host.wait_exit(), 0);
    EXPECT_FALSE(node.exists("KORVENDA.ERR"));
    if (!c.on_socket && c.by_signal) {
      EXPECT_TRUE(host.terminal_as_found());
    }
  }
}

// A host whose standard I/O route writes the door's bytes to the caller's telnet socket as they are
// (and hands the caller's telnet commands through) needs the door to do the telnet work there.
TEST(HostModes, TelnetOnStandardInputAndOutputDoublesFFAndDecodesToTheDirectSession) {
  using namespace std::string_literals;
  const std::string screen = "!|c0F|L\xFF" "0001010|#\r\n\xFF\xFF\r\nlast line \xFF\r\n";
  const std::vector<std::string> plain_keys = {"RIPSCRIP015400", "S", "A", "\r", "X", "R", "\r", "Q"};
  // What a telnet client sends: WILL ECHO, DO TTYPE and AYT around the answer, a doubled 0xFF (a key
  // the menu ignores), a terminal type subnegotiation, an option refused for "Q", Enter as CR NUL.
  const std::vector<std::string> telnet_keys = {
      "\xFF\xFB\x01RIPSCRIP\xFF\xFD\x18" "015400\xFF\xF6",
      "\xFF\xFF\xFF\xFA\x18\x00" "ANSI\xFF\xF0S"s,
      "\xFF\xFC\x51" "A",
      "\r\0"s,
      "\xFF\xFE\x51X",
      "R\xFF\xF1",
      "\r\0\xFF\xF6"s,
      "Q"};
  struct Run {
    Route route;
    const std::vector<std::string>* keys;
  };
  std::vector<std::string> sessions;
  for (Run run : {Run{Route::stdio, &plain_keys}, Run{Route::telnet_stdio, &plain_keys},
                  Run{Route::telnet_stdio, &telnet_keys}}) {
    NodeDir node;
    node.screen_list_lines[0] = "ff.rip        A screen with 0xFF in it";
    node.write("ff.rip", screen);
    LineHost host(run.route);
    host.start(node);
    EXPECT_TRUE(tour(host, *run.keys));
    sessions.push_back(host.received);
    EXPECT_FALSE(node.exists("KORVENDA.ERR"));
  }
  ASSERT_NE(sessions[0].find(screen), std::string::npos);
  EXPECT_NE(sessions[0].find(closing_lines), std::string::npos);
  EXPECT_EQ(sessions[1], replaced(sessions[0], "\xFF", "\xFF\xFF"));
  EXPECT_EQ(replaced(sessions[1], "\xFF\xFF", "\xFF"), sessions[0]);
  EXPECT_EQ(sessions[2], sessions[1]);
}

}  // namespace
}  // namespace tavolen::e2e
