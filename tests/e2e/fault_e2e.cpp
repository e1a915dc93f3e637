/*
 * Gives the fault tests their checks on terminals and their means of causing faults. Both watches
 * open a terminal by path on a descriptor of their own, so its mode can still be read after the
 * door has closed its end. PortWatch must be made before the door starts, to record the mode it
 * finds; ConsoleWatch needs a running door, whose standard input names the terminal, and so
 * compares with a fresh pseudo-terminal. The remaining helpers depend on whether the test runs as
 * root.
 */
#include "fault_e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace tavolen::e2e {

namespace {

std::string link_target(const std::filesystem::path& link) {
  // The error code form does not throw when a process or descriptor vanishes during the walk
  // through /proc; the empty string then matches no path.
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink(link, error);
  return error ? std::string() : target.string();
}

// The mode of a pseudo-terminal as the system hands out a new one.
termios new_terminal_mode() {
  termios mode{};
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return mode;
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    ::tcgetattr(slave, &mode);
    ::close(slave);
  }
  ::close(master);
  return mode;
}

}  // namespace

std::vector<pid_t> processes_holding(const std::string& path) {
  std::vector<pid_t> holders;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    std::string name = process.path().filename().string();
    // Only directories named by digits are processes, and this also keeps std::stol from throwing
    // on names such as "self".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto pid = static_cast<pid_t>(std::stol(name));
    // The watches in this process hold the same path open themselves and would otherwise be
    // reported.
    if (pid == ::getpid()) continue;
    std::error_code fd_error;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fd_error)) {
      if (link_target(fd.path()) == path) {
        // One match is enough, so a process with several descriptors on the path is listed once.
        holders.push_back(pid);
        break;
      }
    }
  }
  return holders;
}

bool same_mode(const termios& a, const termios& b) {
  // Comparing the named fields leaves out padding bytes, which could differ between two equal
  // modes.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

PortWatch::PortWatch(const caller::CallerSession& session) : session_(session), path_(session.port_path()) {
  // O_CLOEXEC keeps this descriptor out of the door started later, and O_NONBLOCK keeps the open
  // from waiting for a carrier.
  fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ >= 0) ::tcgetattr(fd_, &found_);
}

PortWatch::~PortWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void PortWatch::expect_released(bool hung_up) const {
  ASSERT_TRUE(session_.exit_status().has_value()) << "the door still runs";
  EXPECT_TRUE(processes_holding(path_).empty()) << "a process still holds the port " << path_;
  // Once the caller's side is closed the terminal can no longer report its mode, so just the check
  // for holders applies.
  if (hung_up || session_.hung_up()) return;
  termios now{};
  ASSERT_EQ(::tcgetattr(fd_, &now), 0);
  EXPECT_TRUE(same_mode(now, found_)) << "the port's mode was not put back";
}

ConsoleWatch::ConsoleWatch(pid_t door)
    : path_(link_target("/proc/" + std::to_string(door) + "/fd/0")), found_(new_terminal_mode()) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

ConsoleWatch::~ConsoleWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void ConsoleWatch::expect_as_found() const {
  ASSERT_GE(fd_, 0) << "no console terminal at " << path_;
  termios now{};
  ASSERT_EQ(::tcgetattr(fd_, &now), 0);
  EXPECT_TRUE(same_mode(now, found_)) << "the sysop's terminal was left in another mode";
  EXPECT_TRUE(processes_holding(path_).empty()) << "a process still holds the console " << path_;
}

ScopedMount::ScopedMount(const std::string& source, const std::filesystem::path& target, const char* type,
                         unsigned long flags, const char* options)
    : target_(target) {
  // Without root nothing is tried and mounted_ stays false, so the destructor has nothing to undo.
  if (::geteuid() != 0) return;
  mounted_ = ::mount(source.c_str(), target.c_str(), type, flags, options) == 0;
}

ScopedMount::~ScopedMount() {
  // MNT_DETACH takes the mount out of the tree even while something still has a file open on it.
  if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
}

void fill_disk(const std::filesystem::path& directory) {
  std::string filler = (directory / "filler").string();
  int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  char block[4096] = {};
  // A short write counts as progress: with 6000 bytes free, 4096 and then 1904 are written, and
  // the next call fails and ends the loop. The file stays, keeping the disk full.
  while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
  }
  if (fd >= 0) ::close(fd);
}

bool run_door_unprivileged(caller::DoorLaunch& launch, const NodeDir& node) {
  if (::geteuid() != 0) return true;
  if (!std::filesystem::exists("/usr/bin/setpriv")) return false;
  std::error_code ignored;
  // The recursive walk below does not visit the root directory itself, so it is opened here.
  std::filesystem::permissions(node.root, std::filesystem::perms::all, ignored);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(node.root, ignored)) {
    // Changing permissions follows a link, so links are passed over to leave their targets alone.
    if (!entry.is_symlink()) std::filesystem::permissions(entry.path(), std::filesystem::perms::all, ignored);
  }
  launch.argv.insert(launch.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return true;
}

}  // namespace tavolen::e2e
