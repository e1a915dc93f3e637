/*
 * Runs two command-line jobs: writing a gallery's FILELIST.DAT and checking a node's
 * configuration. Both take the arguments that follow the command word, so argv[0] is already the
 * first of them, and both answer a wrong count or form with a usage line and status 2. The list
 * job enters the gallery directory first, then gathers screens and writes the list by names
 * relative to it. The check job builds a platform with no keys, signals or display, and hands it
 * to the node check, whose report and status it passes on.
 */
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
#include "check/make_list.h"
#include "check/node_check.h"
#include "platform/failure.h"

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

// Writes `line` and a line end to `stream`, every control byte shown as \xNN.
void say(std::FILE* stream, std::string_view line) {
  // The line end is added after the escaping, so it stays a real one while a newline inside a file
  // name shows as \xNN and cannot start a line of its own.
  const std::string shown = escaped_for_terminal(line) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stream);
}

// "entries A to L" for `count` screens.
std::string entry_range(std::size_t count) {
  std::string out = count == 1 ? "entry A" : "entries A to ";
  // '@' is the character before 'A', so a count of 12 gives 'L'. The caller has already turned
  // away a count of 0.
  if (count > 1) out += static_cast<char>('@' + count);
  return out;
}

// Writes the list of `directory` (already the working directory) and reports it; the exit status.
int make_list_in(const std::string& directory, const std::vector<std::string>& names, bool force) {
  PosixFileSystem files;
  const std::string list = directory + (directory.ends_with('/') ? "" : "/") + "FILELIST.DAT";
  // Looked at before the search for screens, so a refused run prints no passed-over notes and
  // leaves the old list alone.
  if (!force && files.gallery_file_kind("FILELIST.DAT") != FileKind::missing) {
    say(stderr, "tavolen: " + list + " is there already and is left as it is. To replace it with a new list, "
                "run again with --force (the old list is lost; copy it first to keep it).");
    return 1;
  }
  const GalleryScreens found = names.empty() ? find_gallery_screens(files) : named_gallery_screens(files, names);
  for (const std::string& reason : found.passed_over) say(stderr, "tavolen: passed over " + reason);
  if (found.screens.empty()) {
    say(stderr, "tavolen: no screen (a file NAME.RIP) in " + directory + ": no FILELIST.DAT written.");
    return 1;
  }
  files.write_gallery_file("FILELIST.DAT", screen_list_bytes(found.screens), force);
  // Both sizes are unsigned: 12 screens leave listed_screens - 12 blanks, but more screens than
  // listed_screens would wrap to a huge count.
  const std::size_t blank = listed_screens - found.screens.size();
  std::string words = "Wrote " + list + ": " + std::to_string(found.screens.size()) + " screens in " +
                      entry_range(found.screens.size());
  if (blank > 0) words += ", " + std::to_string(blank) + " blank entries after them";
  say(stdout, words + ". Read it through, then check the node: tavolen --check CONFIG-FILE");
  return 0;
}

}  // namespace

int run_make_list_command(int argc, const char* const* argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  // The option counts only in first place; after DIR it would be taken for a screen name.
  const bool force = !arguments.empty() && arguments.front() == "--force";
  if (force) arguments.erase(arguments.begin());
  if (arguments.empty() || arguments.front().starts_with('-')) {
    std::fputs("Usage: tavolen --make-list [--force] DIR [SCREEN...]\n", stderr);
    return status_usage;
  }
  const std::string directory = arguments.front();
  arguments.erase(arguments.begin());
  try {
    // Must come before make_list_in, which opens FILELIST.DAT without a path and uses `directory`
    // only in its messages.
    enter_directory(directory);
    return make_list_in(directory, arguments, force);
  } catch (const RuntimeFailure& failure) {
    say(stderr, "tavolen: " + failure.looked_for + ": " + failure.detail + "; no FILELIST.DAT written.");
    return 1;
  }
}

int run_check_command(int argc, const char* const* argv) {
  // With --fix the configuration file moves to argv[1], hence the choice of index below.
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
  MemoryFontFiles fonts;  // the check draws no picture
  Platform platform{clock, waiter, lines, keyboard, display, files, signals, fonts};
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
