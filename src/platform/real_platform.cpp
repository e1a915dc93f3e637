#include "platform/real_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/terminal_mode.h"
#include "platform/write_all.h"

namespace tavolen {

RealPlatform::RealPlatform() : waiter_(-1, signals_.poll_fd()) {
  choose_console();
  if (curses_) {
    waiter_.set_keyboard_fd(curses_->poll_fd());
    waiter_.set_resize_fd(curses_->resize_fd());
  }
  platform_.emplace(Platform{clock_, waiter_, lines_, *keyboard_, *display_, files_, signals_, fonts_});
  platform_->pictures = picture_settings_from_environment(environment_);
  report_console_note();
}

// The sysop learns on standard error why the console is not where it was asked to be, unless standard
// error is the caller's line (a socket, or the terminal of a caller on standard input and output).
void RealPlatform::report_console_note() const {
  if (console_note_.empty()) return;
  struct stat error_stream {};
  if (::fstat(STDERR_FILENO, &error_stream) != 0 || S_ISSOCK(error_stream.st_mode)) return;
  if (lines_.caller_on_stdio() && (same_file(error_stream, STDOUT_FILENO) || same_file(error_stream, STDIN_FILENO))) return;
  write_all(STDERR_FILENO, "tavolen: the sysop console cannot be shown there: " + console_note_ + "\n");
}

RealPlatform::~RealPlatform() { restore_terminals(); }

void RealPlatform::restore_terminals() {
  if (curses_) curses_->end();
  restore_all_terminals();
}

// Picks the console's place as the class comment tells.
void RealPlatform::choose_console() {
  const std::string console = environment_.value_or_empty("TAVOLEN_CONSOLE");
  if (!console.empty()) return console_at(console);
  if (lines_.caller_on_stdio()) return;
  if (::isatty(STDOUT_FILENO) && console_on_terminal(stdin, stdout, false)) return;
  transcript_to(STDOUT_FILENO, false);
}

namespace {

// What a file that is neither a regular file nor a terminal is, for the console note.
std::string kind_name(mode_t mode) {
  return file_type_name(mode) + (S_ISCHR(mode) ? " that is no terminal" : "");
}

// True when descriptor `fd` is a regular file: a transcript there may be shared by several doors.
bool is_regular(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// Curses when `path` is a terminal; the door's own standard error (or output, unless the caller is on
// it) when `path` names that stream (/dev/stderr), written as it is; else the transcript appended to the
// regular file `path`, opened without waiting and without following a link; else silence, with the
// note saying why. No FIFO, device, directory or socket of the file system is opened as a transcript.
void RealPlatform::console_at(const std::string& path) {
  struct stat info {};
  const bool found = ::stat(path.c_str(), &info) == 0;
  if (found && S_ISCHR(info.st_mode)) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::isatty(fd)) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      std::FILE* terminal = ::fdopen(fd, "r+");
      if (terminal && console_on_terminal(terminal, terminal, true)) return;
      if (!terminal) ::close(fd);
      return;  // a terminal that curses cannot drive gets nothing written raw on it
    }
    if (fd >= 0) ::close(fd);
  }
  if (found) {
    for (int stream : {STDERR_FILENO, STDOUT_FILENO}) {
      if (stream == STDOUT_FILENO && lines_.caller_on_stdio()) continue;
      if (same_file(info, stream)) return transcript_to(stream, false);
    }
    if (!S_ISREG(info.st_mode)) {
      console_note_ = path + ": " + kind_name(info.st_mode) + ", not a regular file or a terminal";
      return;
    }
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    console_note_ = path + ": " + (errno == ELOOP ? "a symbolic link, which the door does not write through"
                                                  : std::strerror(errno));
    return;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    console_note_ = path + ": " + kind_name(info.st_mode) + ", not a regular file or a terminal";
    return;
  }
  transcript_to(fd, true);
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

// The transcript written to `fd`, closed at the end when `owned`; its lines carry the door's mark when
// it is a regular file, which several doors may append to.
void RealPlatform::transcript_to(int fd, bool owned) {
  transcript_ = std::make_unique<TranscriptDisplay>(fd, owned, is_regular(fd));
  display_ = transcript_.get();
}

}  // namespace tavolen
