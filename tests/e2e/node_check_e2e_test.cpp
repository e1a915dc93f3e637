// `tavolen --check CONFIG` run as a sysop runs it, in the door's working directory: the example node
// has nothing wrong, a broken one gets its findings and exit status 1, and the check leaves the caller's
// port and the directory as it found them.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

// What a command run under a deadline left, with the most memory it held.
struct Bounded {
  int status = -1;       // the exit status, or -1 when it ended by a signal (an abort) or was killed
  bool killed = false;   // it was still running at the deadline
  long max_rss_kb = 0;   // its peak resident memory
  std::string out;
  std::string err;
};

// How a command is run beyond its arguments: its environment's changes (an empty value unsets the variable)
// and the user it runs as (-1: this process's own).
struct RunAs {
  std::map<std::string, std::string> environment;
  int uid = -1;
};

// Runs `program` with `arguments` in `dir` (TAVOLEN_COM1 set to `port`), killing it after `seconds`.
Bounded run_bounded(const fs::path& dir, const std::string& program, std::vector<std::string> arguments,
                    const std::string& port = "/nonexistent/ttyS0", int seconds = 30, const RunAs& as = {}) {
  int out[2];
  int err[2];
  Bounded ran;
  if (pipe(out) != 0 || pipe(err) != 0) return ran;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TAVOLEN_COM1", port.c_str(), 1);
    unsetenv("TAVOLEN_CONSOLE");
    for (const auto& [name, value] : as.environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    if (as.uid >= 0 && (setgroups(0, nullptr) != 0 || setresgid(static_cast<gid_t>(as.uid), static_cast<gid_t>(as.uid), static_cast<gid_t>(as.uid)) != 0 ||
                        setresuid(static_cast<uid_t>(as.uid), static_cast<uid_t>(as.uid), static_cast<uid_t>(as.uid)) != 0)) {
      _exit(126);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&ran.out, &ran.err};
  for (int open_count = 2; open_count > 0;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      ran.killed = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.max_rss_kb = usage.ru_maxrss;
  return ran;
}

// Runs the built door with `arguments` in `dir`, with TAVOLEN_COM1 set to `port`.
Ran run_door(const fs::path& dir, std::vector<std::string> arguments, const std::string& port) {
  const Bounded ran = run_bounded(dir, TAVOLEN_BINARY, std::move(arguments), port);
  return {ran.status, ran.out, ran.err};
}

// The whole content of a file.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The lines of a report that are faults: neither notes (indented), nor the notes' heading, nor the summary.
std::vector<std::string> fault_lines(const std::string& report) {
  std::vector<std::string> faults;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  ") && !line.starts_with("Notes (") && !line.starts_with("Node check:")) faults.push_back(line);
  }
  return faults;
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

// The first twenty real screens of the shared folder (by name) as the node's gallery, each with a plain label.
class RealScreens : public ExampleNode {
 protected:
  void SetUp() override {
    ExampleNode::SetUp();
    rips_ = fs::path(TAVOLEN_SHARED_DIR) / "rips";
    if (!fs::is_directory(rips_)) GTEST_SKIP() << rips_ << " is not here";
    for (const auto& entry : fs::directory_iterator(door_)) {
      if (entry.path().extension() == ".RIP") fs::remove(entry.path());
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(rips_)) {
      if (entry.path().extension() == ".RIP") names.insert(entry.path().filename().string());
    }
    ASSERT_GE(names.size(), 20u);
    std::string list;
    int k = 0;
    for (const std::string& name : names) {
      if (k == 20) break;
      fs::copy_file(rips_ / name, door_ / name);
      list += name + std::string(14 - name.size(), ' ') + "Screen " + std::to_string(++k) + "\r\n";
    }
    std::ofstream(door_ / "FILELIST.DAT", std::ios::binary) << list;
  }

  fs::path rips_;
};

TEST_F(RealScreens, HaveFaultsOnlyInTheTwoLfOnlyScreensAndTheRestAsNotes) {
  const Bounded ran = run_bounded(door_, TAVOLEN_BINARY, {"--check", "TAVOLEN.CFG"}, port_);
  const std::vector<std::string> faults = fault_lines(ran.out);
  ASSERT_EQ(faults.size(), 2u) << ran.out;
  EXPECT_TRUE(faults[0].starts_with("BD-GHETO.RIP (entry D): has lines that end in LF alone; a RIPscrip terminal such "
                                    "as SyncTERM ends a command only at CR"))
      << faults[0];
  EXPECT_TRUE(faults[1].starts_with("PZ-RAZOR.RIP (entry S): has lines that end in LF alone;")) << faults[1];
  EXPECT_NE(ran.out.find("unix2dos (Debian's dos2unix package) or with tavolen --check --fix"), std::string::npos);
  EXPECT_NE(ran.out.find("\n  BAKER.RIP line 1 (entry C): outside the RIPscrip 1.54 letter"), std::string::npos);
  EXPECT_TRUE(ran.out.ends_with("Node check: 2 faults in 2 files; 22 notes in 10 files.\n")) << ran.out;
  EXPECT_EQ(ran.status, 1);
  expect_port_untouched();
}

TEST_F(RealScreens, FixWritesCrLfCopiesThatCheckCleanAndLeavesTheScreens) {
  const Bounded fixed = run_bounded(door_, TAVOLEN_BINARY, {"--check", "--fix", "TAVOLEN.CFG"}, port_);
  EXPECT_EQ(fixed.status, 1) << "the screens themselves are still LF-only";
  for (const char* name : {"BD-GHETO", "PZ-RAZOR"}) {
    const std::string screen = std::string(name) + ".RIP";
    const std::string copy = std::string(name) + ".CRLF.RIP";
    EXPECT_NE(fixed.out.find("Fixed: wrote " + copy + ", a copy of " + screen + " with CR LF line ends; " + screen +
                             " is unchanged. To use the copy, move it over the screen: mv " + copy + " " + screen + "\n"),
              std::string::npos)
        << fixed.out;
    const std::string original = file_bytes(rips_ / screen);
    EXPECT_EQ(file_bytes(door_ / screen), original);
    const std::string converted = file_bytes(door_ / copy);
    const std::size_t ctrl_z = original.find('\x1a');
    EXPECT_EQ(converted.substr(converted.find('\x1a')), original.substr(ctrl_z)) << "the SAUCE record stays as it was";
    std::string expected;
    for (const char c : original.substr(0, ctrl_z)) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(converted.substr(0, converted.find('\x1a')), expected);
    fs::rename(door_ / copy, door_ / screen);
  }
  const Bounded again = run_bounded(door_, TAVOLEN_BINARY, {"--check", "TAVOLEN.CFG"}, port_);
  EXPECT_EQ(fault_lines(again.out), std::vector<std::string>{}) << again.out;
  EXPECT_TRUE(again.out.ends_with("Node check: no faults; 22 notes in 10 files.\n")) << again.out;
  EXPECT_EQ(again.status, 0);
}

// What stands in place of FILELIST.DAT: something that has no end, that never sends, or a line longer
// than the door reads.
struct HostileList {
  std::string name;
  std::function<void(const fs::path&)> plant;
  std::string check_finding;    // a piece of the node check's finding
  std::string gallery_message;  // a piece of what the gallery says on standard error
};

std::vector<HostileList> hostile_lists() {
  return {
      {"the endless device /dev/zero", [](const fs::path& list) { fs::create_symlink("/dev/zero", list); },
       "FILELIST.DAT: is not a plain file: the door reads only plain files", "FILELIST.DAT is not a plain file"},
      {"a FIFO that nobody writes", [](const fs::path& list) { ASSERT_EQ(mkfifo(list.c_str(), 0600), 0); },
       "FILELIST.DAT: is not a plain file: the door reads only plain files", "FILELIST.DAT is not a plain file"},
      {"a line of 70 KB", [](const fs::path& list) { std::ofstream(list, std::ios::binary) << std::string(70000, 'x') << "\r\n"; },
       "FILELIST.DAT line 1: is longer than 65536 bytes", "FILELIST.DAT cannot be read: run-time error 75"},
  };
}

TEST_F(ExampleNode, CheckAndGalleryReadAHostileScreenListBoundedAndSaySo) {
  for (const HostileList& c : hostile_lists()) {
    SCOPED_TRACE(c.name);
    fs::remove(door_ / "FILELIST.DAT");
    c.plant(door_ / "FILELIST.DAT");
    const Bounded check = run_bounded(door_, TAVOLEN_BINARY, {"--check", "TAVOLEN.CFG"}, port_);
    EXPECT_FALSE(check.killed) << "the check waits on nothing";
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_NE(check.out.find(c.check_finding), std::string::npos) << check.out;
    EXPECT_LT(check.max_rss_kb, 200 * 1024) << "the check reads only as far as the door would";
    const Bounded gallery = run_bounded(door_, TAVOLEN_RIPVIEW_BINARY, {"--gallery", ".", (root_ / "out").string()});
    EXPECT_FALSE(gallery.killed);
    EXPECT_EQ(gallery.status, 1) << gallery.err;
    EXPECT_NE(gallery.err.find(c.gallery_message), std::string::npos) << gallery.err;
    EXPECT_LT(gallery.max_rss_kb, 400 * 1024);
  }
}

TEST_F(ExampleNode, GalleryOfADirectoryWithoutFileListIsAnErrorThatSaysWhy) {
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {root_ / "node1", "node1 has no FILELIST.DAT, but a DOOR.SYS: that is the drop-file directory; give the door's "
                        "directory, where FILELIST.DAT and the screens are\n"},
      {root_, " has no FILELIST.DAT: give the door's directory, where FILELIST.DAT and the screens are\n"},
  };
  for (const auto& [dir, message] : cases) {
    const Bounded ran = run_bounded(root_, TAVOLEN_RIPVIEW_BINARY, {"--gallery", dir.string(), (root_ / "out").string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(ran.err.starts_with("tavolen-ripview: ") && ran.err.ends_with(message)) << ran.err;
    EXPECT_FALSE(fs::exists(root_ / "out"));
  }
}

TEST_F(ExampleNode, NothingRawReachesTheSysopsTerminal) {
  const std::string title_setter = "T\x1b]0;x\x07\x9b.RIP";  // a file name that sets a terminal's title
  std::ofstream(door_ / title_setter, std::ios::binary) << "!|c0\r\n";
  std::string list = file_bytes(door_ / "FILELIST.DAT");
  list = title_setter + "  Odd\r\n" + list.substr(list.find('\n') + 1);
  std::ofstream(door_ / "FILELIST.DAT", std::ios::binary) << list;
  const Bounded check = run_bounded(door_, TAVOLEN_BINARY, {"--check", "TAVOLEN.CFG"}, port_);
  EXPECT_EQ(check.out,
            "T\\x1B]0;x\\x07\\x9B.RIP line 1 (entry A): a RIPscrip 1.54 terminal cannot parse this line: |c at "
            "column 2: argument color wants 2 digits, found 1\n"
            "Node check: 1 fault in 1 file.\n");
  const Bounded viewer = run_bounded(door_, TAVOLEN_RIPVIEW_BINARY, {"--check", title_setter});
  EXPECT_EQ(viewer.out,
            "T\\x1B]0;x\\x07\\x9B.RIP line 1: a RIPscrip 1.54 terminal cannot parse this line: |c at column 2: "
            "argument color wants 2 digits, found 1\n");
  EXPECT_EQ(viewer.status, 1);
}

TEST_F(ExampleNode, CheckOpensNoFifoOrDeviceInPlaceOfTheDropFileOrTheConfiguration) {
  fs::remove(root_ / "node1" / "DOOR.SYS");
  ASSERT_EQ(mkfifo((root_ / "node1" / "DOOR.SYS").c_str(), 0600), 0);
  const Bounded fifo = run_bounded(door_, TAVOLEN_BINARY, {"--check", "TAVOLEN.CFG"}, port_);
  EXPECT_FALSE(fifo.killed);
  EXPECT_EQ(fifo.out, (root_ / "node1" / "DOOR.SYS").string() +
                          ": is not a plain file: the door reads only plain files and would stop here; the check does "
                          "not open it\nNode check: 1 fault in 1 file.\n");
  EXPECT_EQ(fifo.status, 1);
  fs::create_symlink("/dev/zero", door_ / "ZERO.CFG");
  const Bounded zero = run_bounded(door_, TAVOLEN_BINARY, {"--check", "ZERO.CFG"}, port_);
  EXPECT_EQ(zero.out, "ZERO.CFG: is not a plain file: the door reads only plain files and would stop here; the check "
                      "does not open it\nNode check: 1 fault in 1 file.\n");
  EXPECT_EQ(zero.status, 1);
}

// A pack's folder swapped for a link to a folder outside (one atomic exchange) as soon as --fix has begun
// its copy there, as an attacker watching the folder would: the copy lands beside the screen or not at
// all, and nothing is ever created outside; with the folder left alone, --fix works.
TEST_F(ExampleNode, FixNeverWritesThroughAFolderSwappedForALink) {
  fs::create_directories(door_ / "a");
  fs::create_directories(root_ / "outside");
  fs::create_directory_symlink(root_ / "outside", door_ / "b");
  std::string screen;
  for (int i = 0; i < 200000; ++i) screen += "!|c0F|L00000000\n";  // lines ending in LF alone, 3.4 MB
  std::ofstream(door_ / "a" / "EVIL.SH", std::ios::binary) << screen;
  std::string list = file_bytes(door_ / "FILELIST.DAT");
  list = "a\\EVIL.SH     Evil\r\n" + list.substr(list.find('\n') + 1);
  std::ofstream(door_ / "FILELIST.DAT", std::ios::binary) << list;
  const std::string a = (door_ / "a").string();
  const std::string b = (door_ / "b").string();
  // Puts the real folder back under its name.
  const auto restore = [&] {
    if (fs::is_symlink(door_ / "a")) {
      ASSERT_EQ(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0);
    }
  };
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, a.c_str(), IN_CREATE), 0);  // the folder itself, whatever its name
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread attacker([&] {
      pollfd waiting{watch, POLLIN, 0};
      while (!done && swaps == 0) {
        if (poll(&waiting, 1, 50) <= 0) continue;
        if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      }
    });
    const Bounded fixed = run_bounded(door_, TAVOLEN_BINARY, {"--check", "--fix", "TAVOLEN.CFG"}, port_);
    done = true;
    attacker.join();
    close(watch);
    EXPECT_FALSE(fixed.killed);
    EXPECT_EQ(swaps.load(), 1) << "the copy was begun in the folder";
    EXPECT_TRUE(fs::is_empty(root_ / "outside")) << fixed.out;
    restore();
    const std::string copy = file_bytes(door_ / "a" / "EVIL.CRLF.SH");
    EXPECT_EQ(copy.size(), screen.size() + 200000) << "the copy is whole, in the screen's own folder";
    fs::remove(door_ / "a" / "EVIL.CRLF.SH");
  }
  const Bounded fixed = run_bounded(door_, TAVOLEN_BINARY, {"--check", "--fix", "TAVOLEN.CFG"}, port_);
  EXPECT_NE(fixed.out.find("Fixed: wrote a/EVIL.CRLF.SH, a copy of a/EVIL.SH with CR LF line ends"), std::string::npos)
      << fixed.out;
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(door_ / "a")) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"EVIL.SH", "EVIL.CRLF.SH"})) << "no temporary file is left";
  EXPECT_TRUE(fs::is_empty(root_ / "outside"));
}

// The user the tests run the check as where they run as root, as other tests do.
constexpr int nobody = 65534;

// The example node as the guide sets it up: the gallery given to the doors' user, the configuration
// file in node/, the check run as that user with no setting naming the caller's line.
class GuideNode : public ExampleNode {
 protected:
  void SetUp() override {
    ExampleNode::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "the doors' user is taken on only as root";
    fs::create_directories(door_ / "node");
    fs::copy_file(fs::path(TAVOLEN_SOURCE_DIR) / "examples" / "node" / "DOOR.SYS", door_ / "node" / "DOOR.SYS");
    std::string dos = "C:" + (root_ / "node1").string();
    for (char& c : dos) c = c == '/' ? '\\' : c;
    std::ofstream(door_ / "node" / "TAVOLEN.CFG", std::ios::binary) << dos << "\r\nTavolen on node 1\r\n";
    fs::remove(door_ / "TAVOLEN.CFG");
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    give_to(door_, nobody);
  }

  // Gives `path` and everything in it to user `uid`, as chown -R does.
  static void give_to(const fs::path& path, int uid) {
    ASSERT_EQ(lchown(path.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(uid)), 0);
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      ASSERT_EQ(lchown(entry.path().c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(uid)), 0);
    }
  }

  // The check of node/TAVOLEN.CFG in the gallery, as the doors' user or as root.
  Bounded check(bool as_root = false, std::map<std::string, std::string> environment = {}) {
    environment.emplace("TAVOLEN_COM1", "");
    return run_bounded(door_, TAVOLEN_BINARY, {"--check", "node/TAVOLEN.CFG"}, port_, 30,
                       RunAs{environment, as_root ? -1 : nobody});
  }
};

TEST_F(GuideNode, PassesAsTheDoorsUserWithThePortAsANote) {
  const Bounded ran = check();
  EXPECT_EQ(fault_lines(ran.out), std::vector<std::string>{}) << ran.out;
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  if (ran.out != "Node check: nothing wrong found.\n") {  // a machine whose /dev/ttyS0 the user may open
    EXPECT_NE(ran.out.find("  COM1: the caller's port (/dev/ttyS0) cannot be opened: "), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("TAVOLEN_COM1 is not set, so the door would take this serial device. Under a BBS host"),
              std::string::npos);
  }
  const Bounded as_root = check(true);
  EXPECT_EQ(as_root.status, 0) << as_root.out << "root checks as the gallery's owner";
}

TEST_F(GuideNode, PassesWithBlankEntriesAsNotes) {
  std::string list = file_bytes(door_ / "FILELIST.DAT");
  for (int k = 0; k < 3; ++k) list = list.substr(0, list.rfind('\n', list.size() - 2) + 1);
  list += "\r\n\r\n\r\n";
  std::ofstream(door_ / "FILELIST.DAT", std::ios::binary) << list;
  const Bounded ran = check();
  EXPECT_EQ(ran.status, 0) << ran.out;
  for (const char letter : {'R', 'S', 'T'}) {
    EXPECT_NE(ran.out.find(std::string("  FILELIST.DAT entry ") + letter +
                           ": no screen file is named in columns 1 to 13: the button shows \"No Screen Here Yet\""),
              std::string::npos)
        << ran.out;
  }
}

TEST_F(GuideNode, FailsOnEachSettingTheDoorRefusesInTheEnvironmentOrTheSettingsFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"TAVOLEN_LINE_ENDS", "LF"}, {"TAVOLEN_STALL_SECONDS", "-1"}, {"TAVOLEN_WITHOUT_RIP", "Pictures"},
      {"TAVOLEN_PICTURES", "png"}, {"TAVOLEN_CHARSET", "latin1"},   {"TAVOLEN_COM3", "ttyS2"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name + "=" + value);
    const Bounded ran = check(false, {{name, value}});
    EXPECT_EQ(ran.status, 1) << ran.out;
    EXPECT_EQ(fault_lines(ran.out).size(), 1u) << ran.out;
    EXPECT_NE(ran.out.find("environment: " + name + "=" + value + " is not "), std::string::npos) << ran.out;
    std::ofstream(door_ / "tavolen.conf", std::ios::binary) << "# settings\n" << name << "=" << value << "\n";
    const Bounded filed = check();
    EXPECT_EQ(filed.status, 1) << filed.out;
    EXPECT_NE(filed.out.find("tavolen.conf line 2: " + name + "=" + value + " is not "), std::string::npos) << filed.out;
    fs::remove(door_ / "tavolen.conf");
  }
}

TEST_F(GuideNode, FailsOnAGalleryOrALogTheDoorsUserCannotWrite) {
  ASSERT_EQ(chmod(door_.c_str(), 0555), 0);
  Bounded ran = check(true);
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_NE(ran.out.find("the gallery directory: the doors' user (nobody) cannot write the gallery directory, where "
                         "the door writes its logs: Permission denied; the door would stop with error 70"),
            std::string::npos)
      << ran.out;
  ASSERT_EQ(chmod(door_.c_str(), 0755), 0);
  std::ofstream(door_ / "KORVENDA.ERR", std::ios::binary) << "an old entry\r\n";
  ASSERT_EQ(chown((door_ / "KORVENDA.ERR").c_str(), 0, 0), 0);  // left behind by a run as root
  ran = check(true);
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_EQ(fault_lines(ran.out),
            std::vector<std::string>{"KORVENDA.ERR: the doors' user (nobody) cannot write the door's error log: "
                                     "Permission denied; the door would stop with error 70 (Permission Denied.) where "
                                     "it writes it. Make it the doors' user's: chown nobody: KORVENDA.ERR"})
      << ran.out;
  EXPECT_EQ(file_bytes(door_ / "KORVENDA.ERR"), "an old entry\r\n") << "the check writes nothing";
  ran = check();
  EXPECT_EQ(ran.status, 1) << "the same as the doors' user itself";
}

TEST_F(GuideNode, NotesAGalleryFolderThatOthersCanWrite) {
  fs::create_directories(door_ / "uploads");
  give_to(door_ / "uploads", nobody);
  ASSERT_EQ(chmod((door_ / "uploads").c_str(), 0757), 0);
  const Bounded ran = check(true);
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("  uploads: anyone may write it: someone other than the doors' user (nobody) can change the "
                         "screens and plant links there"),
            std::string::npos)
      << ran.out;
}

}  // namespace
}  // namespace tavolen::e2e
