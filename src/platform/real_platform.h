// The real platform: every operating-system service of the door, chosen from the environment.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device_line_factory.h"
#include "platform/ncurses_console.h"
#include "platform/platform.h"
#include "platform/poll_waiter.h"
#include "platform/posix_file_system.h"
#include "platform/signal_watcher.h"
#include "platform/system_clock.h"
#include "platform/transcript_display.h"

namespace tavolen {

// A keyboard that never has a key: where there is no terminal for the sysop.
class NoKeyboard : public Keyboard {
 public:
  std::optional<KeyPress> next_key() override { return std::nullopt; }
};

// Owns the real services and hands them out as one Platform. Where the console goes:
// - TAVOLEN_CONSOLE set: painted with curses there when it names a terminal (whose keyboard gives the
//   sysop keys), else the plain-text transcript is appended to that file; no keyboard.
// - otherwise, when a COM port is mapped to "stdio": nowhere, since the console must never write into
//   the caller's line; no keyboard.
// - otherwise: painted with curses on standard input and output when standard output is a terminal,
//   else the transcript goes to standard output and there is no keyboard.
// A console that cannot be used falls back to the next best (transcript, then silence) and
// console_note() says why. Only one RealPlatform may exist at a time (it owns the signal handlers).
class RealPlatform {
 public:
  RealPlatform();
  ~RealPlatform();
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  Platform& platform() { return *platform_; }
  // Why the console is not where it was asked to be; empty when all went well.
  const std::string& console_note() const { return console_note_; }
  // Puts every terminal the door changed (curses, raw lines) back as found; idempotent.
  void restore_terminals();

 private:
  void choose_console();
  void console_at(const std::string& path);
  bool console_on_terminal(std::FILE* in, std::FILE* out, bool owned);
  void transcript_to(int fd, bool owned);
  void report_console_note() const;

  const Environment& environment_ = process_environment();  // every setting is read here
  SystemClock clock_;
  SignalWatcher signals_;  // before curses, so that curses leaves SIGINT and SIGTERM to the door
  DeviceLineFactory lines_{environment_};
  PosixFileSystem files_;
  DiskFontFiles fonts_{environment_};
  SilentDisplay silent_;
  NoKeyboard no_keyboard_;
  std::unique_ptr<NcursesConsole> curses_;
  std::unique_ptr<TranscriptDisplay> transcript_;
  ConsoleDisplay* display_ = &silent_;
  Keyboard* keyboard_ = &no_keyboard_;
  std::string console_note_;
  PollWaiter waiter_;
  std::optional<Platform> platform_;
};

}  // namespace tavolen
