// `tavolen --check CONFIG` run as a sysop runs it, in the door's working directory: the example node
// has nothing wrong, a broken one gets its findings and exit status 1, and the check leaves the caller's
// port and the directory as it found them.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fault_e2e.h"

namespace tavolen::e2e {
namespace {

namespace fs = std::filesystem;

// What a finished command left: its exit status and its two output streams.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Everything that can still be read from `fd`, up to its end.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

// Runs the built door with `arguments` in `dir`, with TAVOLEN_COM1 set to `port`.
Ran run_door(const fs::path& dir, std::vector<std::string> arguments, const std::string& port) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TAVOLEN_COM1", port.c_str(), 1);
    unsetenv("TAVOLEN_CONSOLE");
    std::vector<char*> argv = {const_cast<char*>(TAVOLEN_BINARY)};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(TAVOLEN_BINARY, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Ran ran;
  ran.out = read_all(out[0]);  // the report is short: it fits the pipe, so reading one after the other is safe
  ran.err = read_all(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// The names in a directory tree, for telling that nothing was written.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) names.insert(entry.path().string());
  return names;
}

// The example node laid out as a BBS would: the screens and FILELIST.DAT in the door's directory, the
// drop file in its own, a configuration file naming it; a pseudo-terminal as the caller's port.
class ExampleNode : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavolen-check-XXXXXX";
    root_ = mkdtemp(pattern);
    door_ = root_ / "door";
    fs::create_directories(door_);
    fs::create_directories(root_ / "node1");
    const fs::path examples = fs::path(TAVOLEN_SOURCE_DIR) / "examples";
    for (const auto& entry : fs::directory_iterator(examples)) {
      if (entry.is_regular_file() && (entry.path().extension() == ".RIP" || entry.path().filename() == "FILELIST.DAT")) {
        fs::copy_file(entry.path(), door_ / entry.path().filename());
      }
    }
    fs::copy_file(examples / "node" / "DOOR.SYS", root_ / "node1" / "DOOR.SYS");
    std::string dos = "C:" + (root_ / "node1").string();
    for (char& c : dos) c = c == '/' ? '\\' : c;
    std::ofstream(door_ / "TAVOLEN.CFG", std::ios::binary) << dos << "\r\nThe example node\r\n";
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    port_ = name;
    ASSERT_EQ(tcgetattr(slave_, &found_), 0);
  }

  void TearDown() override {
    close(master_);
    close(slave_);
    fs::remove_all(root_);
  }

  // The port's mode is as found and nothing was sent on it.
  void expect_port_untouched() {
    termios now{};
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_TRUE(same_mode(now, found_));
    pollfd waiting{master_, POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "no byte reaches the caller";
  }

  fs::path root_;
  fs::path door_;
  std::string port_;
  int master_ = -1;
  int slave_ = -1;
  termios found_{};
};

TEST_F(ExampleNode, HasNothingWrong) {
  const std::set<std::string> before = names_in(root_);
  const Ran ran = run_door(door_, {"--check", "tavolen.cfg"}, port_);
  EXPECT_EQ(ran.out, "Node check: nothing wrong found.\n");
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(names_in(root_), before) << "the check writes no log";
  expect_port_untouched();
}

TEST_F(ExampleNode, BrokenGetsOneLinePerFindingAndStatusOne) {
  fs::remove(door_ / "WINTER.RIP");
  fs::create_directory(door_ / "CHESS.RIP.tmp");
  fs::rename(door_ / "CHESS.RIP", door_ / ".CHESS.RIP");
  fs::rename(door_ / "CHESS.RIP.tmp", door_ / "CHESS.RIP");  // a directory where the screen was
  const std::set<std::string> before = names_in(root_);
  const Ran ran = run_door(door_, {"--check", "TAVOLEN.CFG"}, "/nonexistent/ttyS0");
  EXPECT_EQ(ran.out,
            "COM1: the caller's port (/nonexistent/ttyS0) cannot be opened: No such file or directory\n"
            "WINTER.RIP (entry L): is missing: choosing entry L only brings the chooser back\n"
            "CHESS.RIP (entry S): is a directory: choosing entry S only brings the chooser back\n"
            "Node check: 3 faults in 3 files.\n");
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(names_in(root_), before);
  expect_port_untouched();
}

TEST_F(ExampleNode, OtherArgumentsAreAUsageError) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--check"}, std::vector<std::string>{"--check", "A.CFG", "B.CFG"}}) {
    const Ran ran = run_door(door_, arguments, port_);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "Usage: tavolen --check [--fix] CONFIG\n");
  }
  EXPECT_FALSE(fs::exists(door_ / "TAVOLEN.ERR")) << "not the door's own usage error";
}

}  // namespace
}  // namespace tavolen::e2e
