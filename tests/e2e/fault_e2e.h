// Watches for the end-to-end fault tests: that the caller's port and the sysop's terminal are left as
// they were found, and that no process holds them once the door has ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "node_dir.h"

namespace tavolen::e2e {

// The processes other than this one that hold `path` open.
std::vector<pid_t> processes_holding(const std::string& path);

// Two terminal modes compared field by field: flags, control characters and speeds.
bool same_mode(const termios& a, const termios& b);

// The caller's port of a session: its mode before the door starts, compared after the door has ended.
class PortWatch {
 public:
  explicit PortWatch(const caller::CallerSession& session);
  ~PortWatch();
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;
  // The door has ended: nobody else holds the port, and (unless the caller hung up) its mode is as found.
  void expect_released(bool hung_up = false) const;

 private:
  const caller::CallerSession& session_;
  std::string path_;
  int fd_ = -1;
  termios found_{};
};

// The sysop's terminal of a door started with ConsoleMode::terminal, found as a new pseudo-terminal is.
class ConsoleWatch {
 public:
  explicit ConsoleWatch(pid_t door);
  ~ConsoleWatch();
  ConsoleWatch(const ConsoleWatch&) = delete;
  ConsoleWatch& operator=(const ConsoleWatch&) = delete;
  // The door has ended: the terminal is in the mode of a new pseudo-terminal and nobody else holds it.
  void expect_as_found() const;

 private:
  std::string path_;
  int fd_ = -1;
  termios found_{};
};

// A file system mounted for one test (a small tmpfs, a file bound over another), unmounted when it goes;
// mounted() is false where this user may not mount (anyone but root).
class ScopedMount {
 public:
  ScopedMount(const std::string& source, const std::filesystem::path& target, const char* type,
              unsigned long flags, const char* options);
  ~ScopedMount();
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path target_;
  bool mounted_ = false;
};

// Fills the file system that holds `directory` until it has no room left.
void fill_disk(const std::filesystem::path& directory);

// When this test runs as root, which no permission refuses, the door of `launch` runs as the
// unprivileged user 65534 instead (through setpriv), with the node directory opened to that user but
// for what the test locks itself afterwards; false when that is not possible here (setpriv missing).
bool run_door_unprivileged(caller::DoorLaunch& launch, const NodeDir& node);

}  // namespace tavolen::e2e
