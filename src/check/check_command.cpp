#include "check/check_command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_display.h"
#include "platform/device_line_factory.h"
#include "platform/environment.h"
#include "platform/poll_waiter.h"
#include "platform/posix_file_system.h"
#include "platform/system_clock.h"
#include "check/node_check.h"

namespace tavolen {

namespace {

constexpr int status_usage = 2;

// The check has no sysop at a keyboard.
class NoKeys : public Keyboard {
 public:
  std::optional<KeyPress> next_key() override { return std::nullopt; }
};

// The check catches no signals: an interrupt ends it as it ends any short command.
class NoSignals : public SignalSource {
 public:
  std::vector<int> take_signals() override { return {}; }
};

}  // namespace

int run_check_command(int argc, const char* const* argv) {
  const bool fix = argc == 2 && std::string_view(argv[0]) == "--fix";
  if (argc != 1 && !fix) {
    std::fputs("Usage: tavolen --check [--fix] CONFIG\n", stderr);
    return status_usage;
  }
  SystemClock clock;
  PollWaiter waiter(-1, -1);
  DeviceLineFactory lines;
  NoKeys keyboard;
  SilentDisplay display;
  PosixFileSystem files;
  NoSignals signals;
  Platform platform{clock, waiter, lines, keyboard, display, files, signals};
  CheckContext context;
  context.environment = tavolen_environment();
  context.settings_files = {"/etc/tavolen/tavolen.conf", "tavolen.conf"};
  context.adopt = set_environment_default;
  std::string report;
  const int status = run_node_check(platform, argv[fix ? 1 : 0], report, fix, context);
  std::fwrite(report.data(), 1, report.size(), stdout);
  return status;
}

}  // namespace tavolen
