// tavolen-bench: runs the built door with a RIPscrip caller on a pseudo-terminal and measures the
// processor time it uses while it waits at the main menu, how fast the menu follows the RIPscrip answer,
// and how fast a large screen file goes out.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "caller_session.h"
#include "door_stream.h"
#include "node_layout.h"

namespace {

using namespace tavolen::caller;
namespace fs = std::filesystem;

// The goal for the door's processor share while it waits for a key.
constexpr double idle_goal_percent = 1.0;
// Exit statuses.
constexpr int status_met = 0;
constexpr int status_missed = 1;
constexpr int status_broken = 2;
// Limit of every wait for the door, and of the large screen's transfer.
constexpr Millis wait_limit{10000};
constexpr Millis transfer_limit{120000};
// How long the line must stay silent before the caller presses a key.
constexpr Millis settle_quiet{100};

struct Options {
  std::string door = TAVOLEN_BINARY;  // the door to measure
  double idle_seconds = 10;           // time at the main menu
  std::string screen;                 // the screen file to send; empty: the largest one found
  bool keep = false;                  // leave the node directory in place
};

// Processor seconds (user, system) that process `pid` has used, from /proc.
std::optional<std::pair<double, double>> processor_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
  // After the name: state is field 3 of the whole line, utime 14 and stime 15.
  if (values.size() < 13) return std::nullopt;
  double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return std::pair{std::stod(values[11]) / ticks, std::stod(values[12]) / ticks};
}

// The largest screen available: the real 1990s archive's biggest when present, else the examples'.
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

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Reports one failed step and gives the status for it.
int broken(const std::string& what, const CallerSession& session) {
  std::cerr << "tavolen-bench: " << what;
  if (session.exit_status()) std::cerr << " (the door ended: " << session.exit_status()->text() << ")";
  std::cerr << '\n';
  return status_broken;
}

// The time the first byte from the door at or after `offset` arrived.
std::optional<Clock::time_point> arrival_of(const CallerSession& session, std::size_t offset) {
  for (const TrafficEvent& event : session.traffic())
    if (event.from_door && event.offset + event.bytes.size() > offset) return event.when;
  return std::nullopt;
}

// The time the last byte before `offset` arrived.
std::optional<Clock::time_point> arrival_before(const CallerSession& session, std::size_t offset) {
  std::optional<Clock::time_point> last;
  for (const TrafficEvent& event : session.traffic())
    if (event.from_door && event.offset < offset) last = event.when;
  return last;
}

// Presses `key` once the door has gone quiet; false when it cannot be sent.
bool press(CallerSession& session, std::string_view key) {
  session.settle(settle_quiet, wait_limit);
  return session.send(key);
}

struct Measures {
  double idle_wall = 0, idle_user = 0, idle_system = 0;
  std::size_t idle_bytes = 0;
  double answer_to_menu = 0;
  double screen_seconds = 0;
  std::size_t screen_bytes = 0;
};

int measure_answer(CallerSession& session, Measures& m) {
  if (!session.wait_for(marks::rip_query, wait_limit)) return broken("no RIPscrip query", session);
  if (!session.send(marks::rip_answer)) return broken("could not answer", session);
  Clock::time_point answered = session.traffic().back().when;
  std::size_t after = session.received().size();
  if (!session.wait_for(marks::menu_end, wait_limit)) return broken("no main menu", session);
  std::size_t form_feed = session.received().find('\f', after);
  std::optional<Clock::time_point> menu = arrival_of(session, form_feed);
  if (form_feed == std::string::npos || !menu) return broken("no form feed before the menu", session);
  m.answer_to_menu = seconds(*menu - answered);
  return status_met;
}

int measure_idle(CallerSession& session, const Options& options, Measures& m) {
  session.settle(settle_quiet, wait_limit);
  auto before = processor_seconds(session.pid());
  Clock::time_point start = Clock::now();
  std::size_t bytes = session.received().size();
  session.pump_for(std::chrono::duration_cast<Millis>(std::chrono::duration<double>(options.idle_seconds)));
  auto after = processor_seconds(session.pid());
  m.idle_wall = seconds(Clock::now() - start);
  m.idle_bytes = session.received().size() - bytes;
  if (!before || !after) return broken("cannot read the door's processor time", session);
  m.idle_user = after->first - before->first;
  m.idle_system = after->second - before->second;
  return status_met;
}

int measure_screen(CallerSession& session, Measures& m) {
  if (!press(session, "S") || !session.wait_for(marks::chooser_end, wait_limit))
    return broken("no chooser", session);
  session.settle(settle_quiet, wait_limit);
  std::size_t start_offset = session.received().size();
  if (!session.send("A")) return broken("could not pick the screen", session);
  Clock::time_point picked = session.traffic().back().when;
  std::optional<std::size_t> prompt = session.wait_for(marks::enter_prompt, transfer_limit);
  if (!prompt) return broken("the screen did not arrive", session);
  std::optional<Clock::time_point> last = arrival_before(session, *prompt + marks::enter_prompt.size());
  m.screen_seconds = seconds(*last - picked);
  m.screen_bytes = *prompt + marks::enter_prompt.size() - start_offset;
  if (!press(session, "\r") || !session.wait_for(marks::chooser_end, wait_limit))
    return broken("no chooser after Enter", session);
  if (!press(session, "X") || !session.wait_for(marks::menu_end, wait_limit))
    return broken("no menu after X", session);
  return status_met;
}

int quit(CallerSession& session) {
  if (!press(session, "Q") || !session.wait_for(marks::closing_lines, wait_limit))
    return broken("no closing lines", session);
  if (!session.wait_exit(wait_limit)) return broken("the door did not end after Q", session);
  return status_met;
}

void report(const Options& options, const std::string& screen, const Measures& m,
            const CallerSession& session) {
  double used = m.idle_user + m.idle_system;
  double share = m.idle_wall > 0 ? 100.0 * used / m.idle_wall : 0;
  rusage children{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  double total = static_cast<double>(children.ru_utime.tv_sec + children.ru_stime.tv_sec) +
                 static_cast<double>(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e6;
  std::printf("Tavolen benchmark: %s\n", options.door.c_str());
  std::printf(
      "  waiting at the main menu   %.2f s wall, %.2f s processor (user %.2f, system %.2f): %.2f %% "
      "(goal under %.0f %%) %s\n",
      m.idle_wall, used, m.idle_user, m.idle_system, share, idle_goal_percent,
      share < idle_goal_percent ? "met" : "MISSED");
  if (m.idle_bytes) std::printf("  while waiting the door sent %zu bytes\n", m.idle_bytes);
  std::printf("  RIPscrip answer to menu    %.3f ms from the answer's last byte to the menu's first byte\n",
              m.answer_to_menu * 1e3);
  if (m.screen_bytes)
    std::printf("  sending %-18s %zu bytes in %.3f s from the key to the Enter prompt: %.0f bytes/s\n",
                fs::path(screen).filename().c_str(), m.screen_bytes, m.screen_seconds,
                m.screen_seconds > 0 ? static_cast<double>(m.screen_bytes) / m.screen_seconds : 0.0);
  std::printf("  whole session              %.2f s processor, %s\n", total,
              session.exit_status() ? session.exit_status()->text().c_str() : "door still running");
}

int run(const Options& options) {
  std::string screen = options.screen.empty() ? largest_screen() : options.screen;
  TempNode node("tavolen-bench");
  if (options.keep) node.keep();
  std::vector<ListEntry> entries;
  if (!screen.empty()) {
    node.add_file(screen, "BIG.RIP");
    entries.push_back({"BIG.RIP", "The largest screen at hand"});
  }
  node.write({}, entries);
  CallerSession session;
  session.start(
      {{options.door, TempNode::config_name}, node.door_dir(), "TAVOLEN_COM1", {}, ConsoleMode::null, {}});
  Measures m;
  int status = measure_answer(session, m);
  if (status == status_met) status = measure_idle(session, options, m);
  if (status == status_met && !screen.empty()) status = measure_screen(session, m);
  if (status == status_met) status = quit(session);
  if (options.keep) std::printf("Node directory kept: %s\n", node.root().c_str());
  if (status != status_met) return status;
  report(options, screen, m, session);
  double share = 100.0 * (m.idle_user + m.idle_system) / std::max(m.idle_wall, 1e-9);
  return share < idle_goal_percent ? status_met : status_missed;
}

void usage() {
  std::printf(
      "Usage: tavolen-bench [--door PATH] [--idle SECONDS] [--screen FILE] [--keep]\n\n"
      "Starts the door in a new node directory with a RIPscrip caller on a pseudo-terminal, waits at the\n"
      "main menu for SECONDS (default 10), then sends FILE (default: the largest screen at hand) and quits.\n"
      "Reports the door's processor share while it waited (goal: under 1 %%), the time from the RIPscrip\n"
      "answer to the menu's first byte, and the screen's transfer rate.\n"
      "Exit status: 0 goal met, 1 goal missed, 2 the session did not go as it should.\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--door" && has_value)
      options.door = argv[++i];
    else if (arg == "--idle" && has_value)
      options.idle_seconds = std::atof(argv[++i]);
    else if (arg == "--screen" && has_value)
      options.screen = argv[++i];
    else if (arg == "--keep")
      options.keep = true;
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
