// tavolen-bench: runs the built door with a RIPscrip caller on a pseudo-terminal and sets each of its
// figures against a yardstick measured the same way on the same machine: a large screen against `cat`
// of the same file to the same kind of pseudo-terminal, read by the same reader; the menu's answer to the
// RIPscrip reply against the round trip of a program that echoes a byte; the processor share while the
// door waits at the menu; the door's peak memory with a 16 MiB screen against a 1 KiB one; the
// viewer's time and peak memory on the most costly hostile screens against the renderer's goal; the
// check and the door's picture of screens of malformed commands against theirs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "caller_session.h"
#include "door_stream.h"
#include "hostile_screens.h"
#include "node_layout.h"
#include "picture_figures.h"

namespace {

using namespace tavolen::caller;
namespace fs = std::filesystem;

// The goals.
constexpr double screen_goal_ratio = 1.2;   // screen send time against cat's
constexpr double answer_goal_ratio = 3.0;   // RIPscrip answer to menu against an echo's round trip
constexpr double idle_goal_percent = 1.0;   // processor share while waiting for a key
constexpr long memory_goal_kib = 1024;      // peak memory, 16 MiB screen against 1 KiB screen
constexpr double hostile_goal_seconds = 2;  // the viewer on any one screen
constexpr long hostile_goal_kib = 256 * 1024;
constexpr double check_goal_seconds = 10;      // the check of a 24 MB screen of malformed commands
constexpr double check_line_goal_seconds = 0.1;  // the check of one 60 KB line of them
constexpr double door_hostile_goal_seconds = 2;  // the door's picture of any one screen
constexpr double gallery_goal_seconds = 2;        // the gallery page's processor time for any one screen
// Exit statuses.
constexpr int status_met = 0;
constexpr int status_missed = 1;
constexpr int status_broken = 2;
// Limits of every wait for the door, and of a large screen's transfer.
constexpr Millis wait_limit{10000};
constexpr Millis transfer_limit{120000};
// How long the line must stay silent before the caller presses a key.
constexpr Millis settle_quiet{100};
constexpr std::size_t small_screen_bytes = 1024;
// The pause before each round trip of the echo.
constexpr Millis echo_gap{1};
constexpr std::size_t large_screen_bytes = 16 * 1024 * 1024;

struct Options {
  std::string door = TAVOLEN_BINARY;  // the door to measure
  std::string viewer = TAVOLEN_RIPVIEW_BINARY;  // the viewer to measure on hostile screens
  double idle_seconds = 5;            // time at the main menu
  std::string screen;                 // the screen file to send; empty: the largest one found
  int trials = 7;                     // of each timing, alternating door and yardstick
  bool keep = false;                  // leave the node directories in place
  bool pictures_only = false;         // only the figures for callers without RIPscrip
};

// A failed step of a session.
struct Broken : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws Broken for `what` unless `ok`, saying how the door ended if it did.
void require(bool ok, const std::string& what, const CallerSession& session) {
  if (ok) return;
  std::string text = what;
  if (session.exit_status()) text += " (the door ended: " + session.exit_status()->text() + ")";
  throw Broken(text);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Processor seconds (user + system) that process `pid` has used, from /proc.
std::optional<double> processor_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
  if (values.size() < 13) return std::nullopt;  // utime and stime are fields 14 and 15 of the line
  double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return (std::stod(values[11]) + std::stod(values[12])) / ticks;
}

// The largest screen available: the real archive's biggest when present, else the examples'.
std::string largest_screen() {
  fs::path archive = fs::path(TAVOLEN_SHARED_DIR) / "rips" / "SA-STATC.RIP";
  if (fs::exists(archive)) return archive.string();
  std::string best;
  std::uintmax_t best_size = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(TAVOLEN_SOURCE_DIR) / "examples", error))
    if (entry.path().extension() == ".RIP" && entry.file_size(error) > best_size) {
      best = entry.path().string();
      best_size = entry.file_size(error);
    }
  return best;
}

// The time the first byte at or after `offset` arrived, and the time the byte before `end` arrived.
std::pair<Clock::time_point, Clock::time_point> arrival_span(const CallerSession& session, std::size_t offset,
                                                              std::size_t end) {
  std::optional<Clock::time_point> first, last;
  for (const TrafficEvent& event : session.traffic()) {
    if (!event.from_door) continue;
    if (!first && event.offset + event.bytes.size() > offset) first = event.when;
    if (event.offset < end) last = event.when;
  }
  if (!first || !last) throw Broken("no traffic where it was looked for");
  return {*first, *last};
}

// Presses `key` once the door has gone quiet.
void press(CallerSession& session, std::string_view key) {
  session.settle(settle_quiet, wait_limit);
  require(session.send(key), "could not send a key", session);
}

// Presses Q at the main menu and waits for the closing lines `closing` and the door's end.
void quit_at_menu(CallerSession& session, std::string_view closing) {
  press(session, "Q");
  require(session.wait_for(closing, wait_limit).has_value(), "no closing lines", session);
  require(session.wait_exit(wait_limit).has_value(), "the door did not end after Q", session);
}

// A session of the door in its own node, with `screen` (when given) as screen A.
class DoorRun {
 public:
  DoorRun(const Options& options, const fs::path& screen) : node_("tavolen-bench") {
    if (options.keep) node_.keep();
    std::vector<ListEntry> entries;
    if (!screen.empty()) {
      node_.add_file(screen, "BIG.RIP");
      entries.push_back({"BIG.RIP", "The screen measured"});
    }
    node_.write({}, entries);
    session.start({{options.door, TempNode::config_name}, node_.door_dir(), "TAVOLEN_COM1", {}, ConsoleMode::null, {}});
  }

  // Answers the query; the seconds from the answer's last byte to the menu's first byte.
  double answer() {
    require(session.wait_for(marks::rip_query, wait_limit).has_value(), "no RIPscrip query", session);
    require(session.send(marks::rip_answer), "could not answer", session);
    Clock::time_point answered = session.traffic().back().when;
    std::size_t after = session.received().size();
    require(session.wait_for(marks::menu_end, wait_limit).has_value(), "no main menu", session);
    return seconds(arrival_span(session, after, after + 1).first - answered);
  }

  // From the main menu to the chooser.
  void to_chooser() {
    press(session, "S");
    require(session.wait_for(marks::chooser_end, wait_limit).has_value(), "no chooser", session);
  }

  // Picks screen A at the chooser and comes back to it; the seconds from the key to the screen's last
  // byte, and its size.
  std::pair<double, std::size_t> show_screen() {
    press(session, "A");
    Clock::time_point picked = session.traffic().back().when;
    require(session.wait_for(marks::screen_reset, wait_limit).has_value(), "no screen", session);
    std::size_t content = session.mark();
    std::optional<std::size_t> prompt = session.wait_for(marks::enter_prompt, transfer_limit);
    require(prompt.has_value(), "the screen did not arrive", session);
    Clock::time_point last = arrival_span(session, content, *prompt).second;
    press(session, "\r");
    require(session.wait_for(marks::chooser_end, wait_limit).has_value(), "no chooser after Enter", session);
    return {seconds(last - picked), *prompt - content};
  }

  // From the chooser back to the main menu.
  void to_menu() {
    press(session, "X");
    require(session.wait_for(marks::menu_end, wait_limit).has_value(), "no menu after X", session);
  }

  // The door's processor share at the menu over `wait_seconds`, in percent.
  double idle_share(double wait_seconds) {
    session.settle(settle_quiet, wait_limit);
    auto before = processor_seconds(session.pid());
    Clock::time_point start = Clock::now();
    session.pump_for(std::chrono::duration_cast<Millis>(std::chrono::duration<double>(wait_seconds)));
    auto after = processor_seconds(session.pid());
    require(before && after, "cannot read the door's processor time", session);
    return 100.0 * (*after - *before) / std::max(seconds(Clock::now() - start), 1e-9);
  }

  // Quits from the main menu and waits for the door's end.
  void quit() { quit_at_menu(session, marks::closing_lines); }

  CallerSession session;

 private:
  TempNode node_;
};

// A session of the door for a caller without RIPscrip (TAVOLEN_WITHOUT_RIP=pictures) whose terminal
// answers the device attributes query with `answer` (not at all when empty), with `screen` as screen A,
// from the text chooser on.
class PictureRun {
 public:
  PictureRun(const Options& options, const fs::path& screen, std::string_view answer) : node_("tavolen-bench-pictures") {
    if (options.keep) node_.keep();
    node_.add_file(screen, "BIG.RIP");
    node_.write({}, {{"BIG.RIP", "The screen measured"}});
    session.start({{options.door, TempNode::config_name}, node_.door_dir(), "TAVOLEN_COM1",
                   {{"TAVOLEN_WITHOUT_RIP", "pictures"}}, ConsoleMode::null, {}});
    require(session.wait_for(marks::attributes_query, wait_limit).has_value(), "no device attributes query", session);
    if (!answer.empty()) require(session.send(answer), "could not answer the attributes query", session);
    require(session.wait_for(marks::text_menu_end, wait_limit).has_value(), "no text main menu", session);
    press(session, "S");
    require(session.wait_for(marks::text_chooser_end, wait_limit).has_value(), "no text chooser", session);
  }

  // Picks screen A and comes back to the chooser; the seconds from the key to the picture's last byte.
  double show_picture() {
    press(session, "A");
    Clock::time_point picked = session.traffic().back().when;
    std::size_t from = session.received().size();
    std::optional<std::size_t> prompt = session.wait_for(marks::text_enter_prompt, transfer_limit);
    require(prompt.has_value(), "the picture did not arrive", session);
    Clock::time_point last = arrival_span(session, from, *prompt).second;
    press(session, "\r");
    require(session.wait_for(marks::text_chooser_end, wait_limit).has_value(), "no chooser after Enter", session);
    return seconds(last - picked);
  }

  // Goes back to the menu, quits and waits for the door's end.
  void quit() {
    press(session, "X");
    require(session.wait_for(marks::text_menu_end, wait_limit).has_value(), "no text menu after X", session);
    quit_at_menu(session, marks::text_closing_lines);
  }

  CallerSession session;

 private:
  TempNode node_;
};

// The door's median seconds over `trials` from the key to the last byte of the picture of `screen`:
// sixel for a terminal answering as xterm -ti vt340, block art for one that does not answer.
double door_picture_seconds(const Options& options, const fs::path& screen, bool sixel) {
  std::string_view answer;
  for (const AttributesAnswer& known : attributes_answers) {
    if (sixel && known.name == "vt340") answer = known.bytes;
  }
  PictureRun run(options, screen, answer);
  std::vector<double> times;
  for (int n = 0; n < options.trials; ++n) times.push_back(run.show_picture());
  run.quit();
  return median(times);
}

// The seconds from cat's start to the last byte of `file` it sends to a pseudo-terminal.
double cat_seconds(const fs::path& file) {
  CallerSession session;
  session.start({{"/bin/cat", file.string()}, {}, "TAVOLEN_COM1", {}, ConsoleMode::file, session.port_path()});
  std::size_t size = fs::file_size(file);
  auto deadline = Clock::now() + transfer_limit;
  while (session.received().size() < size && Clock::now() < deadline) session.pump_for(Millis(5));
  require(session.received().size() >= size, "cat did not send the whole file", session);
  return seconds(arrival_span(session, 0, size).second - session.started_at());
}

// The median round trip of one byte through the echoing program on a pseudo-terminal.
double echo_round_trip(const std::string& self, int trials) {
  CallerSession session;
  session.start({{self, "--echo"}, {}, "TAVOLEN_COM1", {}, ConsoleMode::null, {}});
  std::vector<double> trips;
  for (int n = 0; n < trials; ++n) {
    session.pump_for(echo_gap);  // each trip after a pause, as the door's answer comes after a wait
    require(session.send("x"), "the echo does not take bytes", session);
    Clock::time_point sent = session.traffic().back().when;
    require(session.wait_for("x", wait_limit).has_value(), "no echo", session);
    trips.push_back(seconds(session.traffic().back().when - sent));
  }
  session.terminate(Millis(500));
  return median(trips);
}

// The echoing program: raw on the pseudo-terminal named by TAVOLEN_COM1, each byte straight back.
int run_echo() {
  const char* path = std::getenv("TAVOLEN_COM1");
  int fd = path ? ::open(path, O_RDWR | O_NOCTTY) : -1;
  if (fd < 0) return status_broken;
  termios raw{};
  ::tcgetattr(fd, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(fd, TCSANOW, &raw);
  char byte;
  while (::read(fd, &byte, 1) == 1 && ::write(fd, &byte, 1) == 1) {
  }
  return status_met;
}

// Writes a screen of RIPscrip lines of about `bytes` bytes to `path`.
void write_screen(const fs::path& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  char line[96];
  for (std::size_t written = 0, n = 0; written < bytes; ++n) {
    int length = std::snprintf(line, sizeof line, "!|c%02zX|L%04zu%04zu%04zu%04zu|o0000%08zu\r\n", n % 16, n % 640,
                               n % 350, (n * 7) % 640, (n * 3) % 350, n);
    out.write(line, length);
    written += static_cast<std::size_t>(length);
  }
}

// The door's peak memory in KiB over a session that shows `screen`: the session runs in a child process
// of its own, whose children's peak is then the door's alone.
long peak_memory_kib(const Options& options, const fs::path& screen) {
  int report[2];
  if (::pipe(report) != 0) throw std::runtime_error("no pipe");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    ::close(report[0]);
    long peak = -1;
    try {
      DoorRun run(options, screen);
      run.answer();
      run.to_chooser();
      run.show_screen();
      run.to_menu();
      run.quit();
      rusage usage{};
      ::getrusage(RUSAGE_CHILDREN, &usage);
      peak = usage.ru_maxrss;
    } catch (const std::exception& error) {
      std::cerr << "tavolen-bench: " << error.what() << '\n';
    }
    ssize_t written = ::write(report[1], &peak, sizeof peak);
    ::_exit(written == sizeof peak ? 0 : 1);
  }
  ::close(report[1]);
  long peak = -1;
  ssize_t got = ::read(report[0], &peak, sizeof peak);
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  if (got != sizeof peak || peak < 0) throw Broken("the memory session did not go as it should");
  return peak;
}

// The seconds and the peak memory in KiB of one run of the viewer drawing `screen` into `picture`.
std::pair<double, long> viewer_run(const std::string& viewer, const fs::path& screen, const fs::path& picture) {
  Clock::time_point start = Clock::now();
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);  // the viewer's warning that the budget cut the picture
    ::execl(viewer.c_str(), viewer.c_str(), screen.c_str(), picture.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Broken("the viewer did not draw " + screen.filename().string());
  return {seconds(Clock::now() - start), usage.ru_maxrss};
}

// The hostile screen that takes the viewer longest (the median of `trials` runs each), its time, and
// the most memory any of them took.
struct HostileFigure {
  std::string worst;
  double seconds = 0;
  long peak_kib = 0;
};

HostileFigure hostile_figure(const Options& options) {
  TempNode node("tavolen-bench-hostile");
  if (options.keep) node.keep();
  HostileFigure figure;
  int number = 0;
  for (const auto& screen : tavolen::rip::testing_rip::hostile_screens()) {
    if (screen.endless || !screen.spends) continue;  // the ones that cost the whole budget
    const fs::path file = node.root() / ("HOSTILE" + std::to_string(++number) + ".RIP");
    std::ofstream(file, std::ios::binary) << screen.bytes();
    std::vector<double> times;
    for (int n = 0; n < std::min(options.trials, 3); ++n) {
      auto [time, kib] = viewer_run(options.viewer, file, node.root() / "picture.png");
      times.push_back(time);
      figure.peak_kib = std::max(figure.peak_kib, kib);
    }
    if (median(times) > figure.seconds) figure = {screen.name, median(times), figure.peak_kib};
  }
  return figure;
}

// The seconds of one check of `screen` by the viewer (`tavolen-ripview --check`, the door's own check),
// which finds faults in it.
double check_run(const std::string& viewer, const fs::path& screen) {
  Clock::time_point start = Clock::now();
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execl(viewer.c_str(), viewer.c_str(), "--check", screen.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
    throw Broken("the viewer did not check " + screen.filename().string());
  return seconds(Clock::now() - start);
}

// The processor seconds (user and system) of one gallery page of `node` by the viewer.
double gallery_run(const std::string& viewer, const fs::path& node, const fs::path& out) {
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("no fork");
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execl(viewer.c_str(), viewer.c_str(), "--gallery", node.c_str(), out.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Broken("the viewer did not write the gallery page of " + node.string());
  const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return cpu(usage.ru_utime) + cpu(usage.ru_stime);
}

// The examples' node in `dir` (FILELIST.DAT and its screens), and the screen file of its first entry.
fs::path gallery_node(const fs::path& dir) {
  fs::create_directories(dir);
  fs::path first;
  for (const auto& entry : fs::directory_iterator(fs::path(TAVOLEN_SOURCE_DIR) / "examples")) {
    if (!entry.is_regular_file()) continue;
    fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
    if (entry.path().extension() == ".RIP" && (first.empty() || entry.path().filename() < first)) first = entry.path().filename();
  }
  return dir / first;
}

// The screens of malformed commands: the slowest check of one whole screen and of one line of it, and
// the door's slowest picture of one (sixel or block art), each the median of its trials.
struct MalformedFigure {
  std::string worst_check, worst_line, worst_door, worst_gallery;
  double check_seconds = 0, line_seconds = 0, door_seconds = 0;
  double gallery_seconds = 0;  // the gallery page with the screen in place of an example's, less the page without
  double plain_gallery_seconds = 0;  // the page of the examples alone
};

MalformedFigure malformed_figure(const Options& options) {
  TempNode node("tavolen-bench-malformed");
  if (options.keep) node.keep();
  MalformedFigure figure;
  int number = 0;
  const int trials = std::min(options.trials, 3);
  const auto slowest = [&](const std::function<double()>& run, double& seconds, std::string& worst, const std::string& name) {
    std::vector<double> times;
    for (int n = 0; n < trials; ++n) times.push_back(run());
    if (median(times) > seconds) {
      seconds = median(times);
      worst = name;
    }
  };
  const fs::path gallery = gallery_node(node.root() / "gallery");
  const std::string example = [&] {
    std::ifstream in(gallery, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  std::vector<double> plain;
  for (int n = 0; n < trials; ++n) plain.push_back(gallery_run(options.viewer, gallery.parent_path(), node.root() / "page"));
  figure.plain_gallery_seconds = median(plain);
  for (const auto& screen : tavolen::rip::testing_rip::hostile_screens()) {
    if (!screen.malformed) continue;
    const fs::path file = node.root() / ("MALFORM" + std::to_string(++number) + ".RIP");
    const std::string bytes = screen.bytes();
    std::ofstream(file, std::ios::binary) << bytes;
    const fs::path line = node.root() / ("ONELINE" + std::to_string(number) + ".RIP");
    std::ofstream(line, std::ios::binary) << bytes.substr(0, bytes.find('\n') + 1);
    slowest([&] { return check_run(options.viewer, file); }, figure.check_seconds, figure.worst_check, screen.name);
    slowest([&] { return check_run(options.viewer, line); }, figure.line_seconds, figure.worst_line, screen.name);
    std::ofstream(gallery, std::ios::binary | std::ios::trunc) << bytes;
    slowest([&] { return gallery_run(options.viewer, gallery.parent_path(), node.root() / "page") - figure.plain_gallery_seconds; },
            figure.gallery_seconds, figure.worst_gallery, screen.name);
    std::ofstream(gallery, std::ios::binary | std::ios::trunc) << example;
    for (const bool sixel : {true, false}) {
      const double door = door_picture_seconds(options, file, sixel);
      if (door > figure.door_seconds) {
        figure.worst_door = screen.name + (sixel ? " (sixel)" : " (block art)");
        figure.door_seconds = door;
      }
    }
  }
  return figure;
}

struct Figures {
  double door_screen = 0, cat_screen = 0;
  std::size_t screen_bytes = 0;
  double answer = 0, echo = 0;
  double idle_percent = 0;
  long small_kib = 0, large_kib = 0;
  HostileFigure hostile;
  MalformedFigure malformed;
};

// One line of the report; true when the goal is met.
bool report_line(const char* what, const std::string& figures, bool met) {
  std::printf("  %-30s %s: %s\n", what, figures.c_str(), met ? "met" : "MISSED");
  return met;
}

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

bool report(const Options& options, const std::string& screen, const Figures& f) {
  std::printf("Tavolen benchmark: %s (medians of %d trials)\n", options.door.c_str(), options.trials);
  double screen_ratio = f.door_screen / std::max(f.cat_screen, 1e-9);
  double answer_ratio = f.answer / std::max(f.echo, 1e-9);
  long memory_difference = f.large_kib - f.small_kib;
  bool met = true;
  met &= report_line(("screen " + fs::path(screen).filename().string()).c_str(),
                     format("%zu bytes, door %.2f ms, cat %.2f ms, ratio %.2f (goal at most %.1f)", f.screen_bytes,
                            f.door_screen * 1e3, f.cat_screen * 1e3, screen_ratio, screen_goal_ratio),
                     screen_ratio <= screen_goal_ratio);
  met &= report_line("RIPscrip answer to menu",
                     format("door %.1f us, echo round trip %.1f us, ratio %.2f (goal at most %.0f)", f.answer * 1e6,
                            f.echo * 1e6, answer_ratio, answer_goal_ratio),
                     answer_ratio <= answer_goal_ratio);
  met &= report_line("waiting at the main menu",
                     format("%.2f %% of a processor over %.0f s (goal under %.0f %%)", f.idle_percent,
                            options.idle_seconds, idle_goal_percent),
                     f.idle_percent < idle_goal_percent);
  met &= report_line("peak memory",
                     format("1 KiB screen %ld KiB, 16 MiB screen %ld KiB, difference %ld KiB (goal under %ld)",
                            f.small_kib, f.large_kib, memory_difference, memory_goal_kib),
                     memory_difference < memory_goal_kib);
  met &= report_line("viewer on hostile screens",
                     format("worst \"%s\" %.2f s, peak memory %ld KiB (goal at most %.0f s and %ld KiB)",
                            f.hostile.worst.c_str(), f.hostile.seconds, f.hostile.peak_kib, hostile_goal_seconds,
                            hostile_goal_kib),
                     f.hostile.seconds <= hostile_goal_seconds && f.hostile.peak_kib <= hostile_goal_kib);
  const MalformedFigure& m = f.malformed;
  met &= report_line("check of malformed screens",
                     format("worst \"%s\" %.2f s for 24 MB (goal at most %.0f s), one 60 KB line %.3f s (goal at most %.1f s)",
                            m.worst_check.c_str(), m.check_seconds, check_goal_seconds, m.line_seconds, check_line_goal_seconds),
                     m.check_seconds <= check_goal_seconds && m.line_seconds <= check_line_goal_seconds);
  met &= report_line("door's picture of malformed",
                     format("worst \"%s\" %.2f s (goal at most %.0f s)", m.worst_door.c_str(), m.door_seconds,
                            door_hostile_goal_seconds),
                     m.door_seconds <= door_hostile_goal_seconds);
  met &= report_line("gallery page of malformed",
                     format("worst \"%s\" %.2f s of processor time more than the examples' page (%.2f s) (goal at most %.0f s)",
                            m.worst_gallery.c_str(), m.gallery_seconds, m.plain_gallery_seconds, gallery_goal_seconds),
                     m.gallery_seconds <= gallery_goal_seconds);
  return met;
}

int run(const Options& options) {
  const auto door_pictures = [&](const fs::path& file, bool sixel) { return door_picture_seconds(options, file, sixel); };
  if (options.pictures_only) {
    return tavolen::bench::report_picture_figures(options.trials, door_pictures) ? status_met : status_missed;
  }
  std::string screen = options.screen.empty() ? largest_screen() : options.screen;
  if (screen.empty()) throw Broken("no screen file to send");
  Figures f;
  std::vector<double> door_times, cat_times, answers;
  {
    DoorRun run(options, screen);
    answers.push_back(run.answer());
    f.idle_percent = run.idle_share(options.idle_seconds);
    run.to_chooser();
    for (int n = 0; n < options.trials; ++n) {
      auto [time, bytes] = run.show_screen();
      door_times.push_back(time);
      f.screen_bytes = bytes;
      cat_times.push_back(cat_seconds(screen));
    }
    run.to_menu();
    run.quit();
  }
  for (int n = 1; n < options.trials; ++n) {
    DoorRun run(options, {});
    answers.push_back(run.answer());
    run.quit();
  }
  f.door_screen = median(door_times);
  f.cat_screen = median(cat_times);
  f.answer = median(answers);
  f.echo = echo_round_trip(fs::canonical("/proc/self/exe").string(), 25 * options.trials);

  TempNode screens("tavolen-bench-screens");
  write_screen(screens.root() / "SMALL.RIP", small_screen_bytes);
  write_screen(screens.root() / "LARGE.RIP", large_screen_bytes);
  f.small_kib = peak_memory_kib(options, screens.root() / "SMALL.RIP");
  f.large_kib = peak_memory_kib(options, screens.root() / "LARGE.RIP");
  f.hostile = hostile_figure(options);
  f.malformed = malformed_figure(options);
  bool met = report(options, screen, f);
  met &= tavolen::bench::report_picture_figures(options.trials, door_pictures);
  return met ? status_met : status_missed;
}

void usage() {
  std::printf(
      "Usage: tavolen-bench [--door PATH] [--viewer PATH] [--idle SECONDS] [--screen FILE] [--trials N] [--keep] [--pictures]\n\n"
      "Runs the door in new node directories with a RIPscrip caller on a pseudo-terminal and reports, each\n"
      "against its yardstick and goal:\n"
      "  - FILE (default: the largest screen at hand) from its first byte to its last, against cat of the\n"
      "    same file to a pseudo-terminal read the same way (goal: at most %.1f times);\n"
      "  - the RIPscrip answer's last byte to the menu's first byte, against the round trip of a byte\n"
      "    through a program that echoes it on a pseudo-terminal (goal: at most %.0f times);\n"
      "  - the door's processor share while it waits SECONDS (default 5) at the menu (goal: under %.0f %%);\n"
      "  - the door's peak memory with a 16 MiB screen against a 1 KiB one (goal: under %ld KiB more);\n"
      "  - the viewer (tavolen-ripview at PATH) drawing each hostile screen that costs its whole drawing\n"
      "    budget, the slowest of them and the most memory any took (goal: at most %.0f s and %ld KiB);\n"
      "  - the check (tavolen-ripview --check) of each 24 MB hostile screen of malformed commands and of\n"
      "    one 60 KB line of it (goal: at most %.0f s and %.1f s), and the door's picture of the same\n"
      "    screens for a caller without RIPscrip, sixel and block art (goal: at most %.0f s), and the\n"
      "    processor time of the gallery page (tavolen-ripview --gallery) of the examples with one of\n"
      "    their screens replaced by each, beyond the examples' own page (goal: at most %.0f s).\n"
      "Timings are medians of N (default 7) trials, the door's and cat's alternating.\n"
      "Exit status: 0 every goal met, 1 a goal missed, 2 a session did not go as it should.\n",
      screen_goal_ratio, answer_goal_ratio, idle_goal_percent, memory_goal_kib, hostile_goal_seconds, hostile_goal_kib,
      check_goal_seconds, check_line_goal_seconds, door_hostile_goal_seconds, gallery_goal_seconds);
  tavolen::bench::print_picture_figures_usage();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--echo")
      return run_echo();
    else if (arg == "--door" && has_value)
      options.door = argv[++i];
    else if (arg == "--viewer" && has_value)
      options.viewer = argv[++i];
    else if (arg == "--idle" && has_value)
      options.idle_seconds = std::atof(argv[++i]);
    else if (arg == "--screen" && has_value)
      options.screen = argv[++i];
    else if (arg == "--trials" && has_value)
      options.trials = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--keep")
      options.keep = true;
    else if (arg == "--pictures")
      options.pictures_only = true;
    else {
      usage();
      return arg == "--help" ? status_met : status_broken;
    }
  }
  try {
    return run(options);
  } catch (const std::exception& error) {
    std::cerr << "tavolen-bench: " << error.what() << '\n';
    return status_broken;
  }
}
