// A symbolic link flipped between two targets by a thread of its own, and a FIFO whose writer shows
// whether anything opened it for reading: the race of a pack's link against the door's opens.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

namespace tavolen::testing {

// Flips `link` between `first` and `second` (each flip one rename, so the name always exists) from
// construction to destruction.
class LinkFlipper {
 public:
  LinkFlipper(std::filesystem::path link, std::string first, std::string second)
      : link_(std::move(link)), targets_{std::move(first), std::move(second)} {
    thread_ = std::thread([this] { flip(); });
  }
  ~LinkFlipper() {
    stop_ = true;
    thread_.join();
  }
  LinkFlipper(const LinkFlipper&) = delete;
  LinkFlipper& operator=(const LinkFlipper&) = delete;
  // How many times the link has changed so far.
  long flips() const { return flips_; }

 private:
  void flip() {
    const std::string spare = link_.string() + ".flip";
    for (int which = 0; !stop_; which ^= 1) {
      ::unlink(spare.c_str());
      if (::symlink(targets_[which].c_str(), spare.c_str()) == 0 && ::rename(spare.c_str(), link_.c_str()) == 0) {
        ++flips_;
      }
    }
  }

  std::filesystem::path link_;
  std::string targets_[2];
  std::atomic<bool> stop_{false};
  std::atomic<long> flips_{0};
  std::thread thread_;
};

// A FIFO at `path` with a writer blocked in its open until something opens it for reading.
class FifoWatch {
 public:
  explicit FifoWatch(std::filesystem::path path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0666) == 0;
    if (made_) thread_ = std::thread([this] { wait_for_reader(); });
  }
  ~FifoWatch() { finish(); }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;
  bool made() const { return made_; }
  // True when something other than this watch opened the FIFO for reading; ends the watch (by opening
  // it for reading itself, which releases the writer).
  bool opened_by_another() {
    finish();
    return opened_early_;
  }

 private:
  void wait_for_reader() {
    int fd;
    do {
      fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    opened_early_ = !done_;
    if (fd >= 0) ::close(fd);
  }
  void finish() {
    if (!thread_.joinable()) return;
    done_ = true;
    int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_.join();
    if (reader >= 0) ::close(reader);
  }

  std::filesystem::path path_;
  bool made_ = false;
  std::atomic<bool> done_{false};
  std::atomic<bool> opened_early_{false};
  std::thread thread_;
};

}  // namespace tavolen::testing
