#include "platform/real_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal_mode.h"

namespace tavolen {

RealPlatform::RealPlatform() : waiter_(-1, signals_.poll_fd()) {
  choose_console();
  if (curses_) {
    waiter_.set_keyboard_fd(curses_->poll_fd());
    waiter_.set_resize_fd(curses_->resize_fd());
  }
  platform_.emplace(Platform{clock_, waiter_, lines_, *keyboard_, *display_, files_, signals_});
  platform_->pictures = picture_settings_from_environment();
}

RealPlatform::~RealPlatform() { restore_terminals(); }

void RealPlatform::restore_terminals() {
  if (curses_) curses_->end();
  restore_all_terminals();
}

// Picks the console's place as the class comment tells.
void RealPlatform::choose_console() {
  const char* console = std::getenv("TAVOLEN_CONSOLE");
  if (console && *console) return console_at(console);
  if (DeviceLineFactory::caller_on_stdio()) return;
  if (::isatty(STDOUT_FILENO) && console_on_terminal(stdin, stdout, false)) return;
  transcript_to(STDOUT_FILENO, false);
}

// Curses when `path` is a terminal, else the transcript appended to it, else silence.
void RealPlatform::console_at(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && ::isatty(fd)) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* terminal = ::fdopen(fd, "r+");
    if (terminal && console_on_terminal(terminal, terminal, true)) return;
    if (!terminal) ::close(fd);
    return;  // a terminal that curses cannot drive gets nothing written raw on it
  }
  if (fd >= 0) ::close(fd);
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd >= 0) return transcript_to(fd, true);
  console_note_ = path + ": " + std::strerror(errno);
}

// Starts curses on the terminal; false, with the note set, when curses cannot use it.
bool RealPlatform::console_on_terminal(std::FILE* in, std::FILE* out, bool owned) {
  std::string reason;
  curses_ = NcursesConsole::start(in, out, owned, reason);
  if (!curses_) {
    console_note_ = reason;
    if (owned) std::fclose(in);
    return false;
  }
  display_ = curses_.get();
  keyboard_ = curses_.get();
  return true;
}

// The transcript written to `fd`, closed at the end when `owned`.
void RealPlatform::transcript_to(int fd, bool owned) {
  transcript_ = std::make_unique<TranscriptDisplay>(fd, owned);
  display_ = transcript_.get();
}

}  // namespace tavolen
