// The caller's line as BBS hosts really run it: a caller at modem speed, a line that stops taking bytes,
// a host that stops reading the moment the door has gone, a telnet socket, a host that adds CR.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "door_node.h"
#include "line_host.h"
#include "node_dir.h"
#include "session/door.h"

namespace tavolen::e2e {
namespace {

using fake::chooser_end;
using fake::closing_lines;
using fake::enter_prompt;
using fake::menu_end;
using fake::query;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string reset = "\f\r\n!|*\r\n";
const std::string refusal =
    "Your communications program does not respond to the RIP Graphics\r\nCapability Query.\r\n"
    "Your system must be capable of displaying and interpreting\r\n"
    "RIP Graphics Codes Before you can use this door.\r\nReturning you to the BBS.\r\n";
constexpr double modem_bytes_per_second = 3840;  // 38,400 bit/s

// A node whose screen A is `screen`.
void offer_screen(NodeDir& node, const std::string& screen) {
  node.screen_list_lines[0] = "long.rip      A long screen";
  node.write("long.rip", screen);
}

// Answers the query, opens the chooser and picks screen A; the search mark then stands behind the
// reset in front of the screen.
void pick_screen_a(LineHost& host) {
  ASSERT_TRUE(host.read_until(query));
  host.send("RIPSCRIP015400");
  ASSERT_TRUE(host.read_until(menu_end));
  host.send("S");
  ASSERT_TRUE(host.read_until(chooser_end));
  host.send("A");
  ASSERT_TRUE(host.read_until(reset));
}

// The bytes after the reset in front of screen A.
std::string after_pick(const LineHost& host) {
  std::size_t at = host.received.find(chooser_end + reset);
  return host.received.substr(at + chooser_end.size() + reset.size());
}

enum class Happening { f2_key, hang_up_signal, stop_signal };

TEST(LineEndToEnd, AtModemSpeedEachEventIsActedOnWithinHalfASecond) {
  struct Case {
    const char* what;
    Happening happening;
    std::string event_bytes;
    int status;
  };
  const Case cases[] = {{"F2", Happening::f2_key, closing_lines, 0},
                        {"SIGHUP", Happening::hang_up_signal, "", 0},
                        {"SIGTERM", Happening::stop_signal, "", 128 + SIGTERM}};
  const std::string screen = long_screen(273600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeDir node;
    offer_screen(node, screen);
    LineHost host(Route::device);
    host.start(node, {}, c.happening == Happening::f2_key);
    pick_screen_a(host);
    host.read_at(modem_bytes_per_second, 1000ms);
    auto event_at = HostClock::now();
    if (c.happening == Happening::f2_key) {
      host.press("\033OQ");  // F2 as an xterm sends it
      ASSERT_TRUE(host.read_until(closing_lines, 2000ms));
      EXPECT_LT(HostClock::now() - event_at, 500ms);
    } else {
      host.signal(c.happening == Happening::hang_up_signal ? SIGHUP : SIGTERM);
      host.read_at(modem_bytes_per_second, 700ms);  // the caller still reads at modem speed
      EXPECT_LT(host.ended_at() - event_at, 500ms);
    }
    EXPECT_EQ(host.read_to_end(), c.status);
    std::string got = after_pick(host);
    ASSERT_TRUE(got.ends_with(c.event_bytes));
    std::string screen_part = got.substr(0, got.size() - c.event_bytes.size());
    EXPECT_LT(screen_part.size(), screen.size());
    EXPECT_TRUE(screen.starts_with(screen_part));
  }
}

// Lines of `trace` (strace output) for the system call `name` whose text holds `holding`.
std::size_t calls(const std::string& trace, const std::string& name, const std::string& holding = "") {
  std::size_t count = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);)
    if (line.find(name + "(") != std::string::npos && line.find(holding) != std::string::npos) ++count;
  return count;
}

TEST(LineEndToEnd, AScreenGoesOutInLargeWritesWithoutAFailingReadPerLine) {
  if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  if (std::system("/usr/bin/strace -qq -o /dev/null /bin/true 2>/dev/null") != 0)
    GTEST_SKIP() << "strace cannot trace here";
  const std::string screen = long_screen(273600);  // 4,275 lines
  NodeDir node;
  offer_screen(node, screen);
  LineHost host(Route::device);
  std::string trace_file = (node.root / "trace.txt").string();
  host.wrapper = {"/usr/bin/strace", "-f", "-qq", "-o", trace_file, "-e", "trace=read,write,poll"};
  // A sanitized door's leak check cannot run under strace.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  host.start(node, {{"ASAN_OPTIONS", std::string(sanitizer_options ? sanitizer_options : "") + ":detect_leaks=0"}});
  pick_screen_a(host);
  ASSERT_TRUE(host.read_until(enter_prompt, 20000ms));
  host.send("\r");
  ASSERT_TRUE(host.read_until(chooser_end));
  host.send("X");
  ASSERT_TRUE(host.read_until(menu_end));
  host.send("Q");
  EXPECT_EQ(host.read_to_end(), 0);
  std::string trace = node.read("trace.txt");
  ASSERT_NE(trace.find("write("), std::string::npos) << trace.substr(0, 2000);
  // Per line it was a write, a read that found nothing and a poll: thousands of each.
  EXPECT_LT(calls(trace, "write"), 200u);
  EXPECT_LT(calls(trace, "poll"), 400u);
  EXPECT_LT(calls(trace, "read", "EAGAIN"), 50u);
}

TEST(LineEndToEnd, ALineThatStopsTakingBytesIsALostCarrier) {
  const std::string screen = long_screen(273600);
  NodeDir node;
  offer_screen(node, screen);
  LineHost host(Route::device);
  host.start(node, {{"TAVOLEN_STALL_SECONDS", "1"}});
  pick_screen_a(host);
  auto stopped_at = HostClock::now();
  host.read_at(0, 3000ms);  // the host keeps the line open and reads nothing
  EXPECT_GT(host.ended_at() - stopped_at, 900ms);
  EXPECT_LT(host.ended_at() - stopped_at, 2500ms);
  EXPECT_EQ(host.read_to_end(), 0);
  EXPECT_NE(node.read("CONSOLE.TXT").find(" Carrier Lost, Returning To BBS.\n"), std::string::npos);
  std::string got = after_pick(host);
  EXPECT_LT(got.size(), screen.size());
  EXPECT_TRUE(screen.starts_with(got));
}

TEST(LineEndToEnd, DuringAStallAStopSignalEndsTheDoorWithinHalfASecond) {
  NodeDir node;
  offer_screen(node, long_screen(273600));
  LineHost host(Route::device);
  host.start(node, {{"TAVOLEN_STALL_SECONDS", "30"}});
  pick_screen_a(host);
  host.read_at(0, 1500ms);
  auto signalled_at = HostClock::now();
  host.signal(SIGTERM);
  host.read_at(0, 1000ms);
  EXPECT_LT(host.ended_at() - signalled_at, 500ms);
  EXPECT_EQ(host.read_to_end(), 128 + SIGTERM);
}

TEST(LineEndToEnd, AHostThatStopsReadingWhenTheDoorEndsGetsTheLastBytesWhole) {
  for (Route route : {Route::device, Route::stdio}) {
    SCOPED_TRACE(route == Route::device ? "pseudo-terminal" : "pipes");
    {
      NodeDir node;
      LineHost host(route);
      host.start(node);
      ASSERT_TRUE(host.read_until(query));
      host.send("RIPSCRIP015400");
      ASSERT_TRUE(host.read_until(menu_end));
      host.send("Q");
      EXPECT_EQ(host.read_bytewise_until_exit(), 0);
      EXPECT_TRUE(host.received.ends_with(menu_end + closing_lines));
    }
    {
      NodeDir node;
      LineHost host(route);
      host.start(node);
      EXPECT_EQ(host.read_bytewise_until_exit(10000ms), 0);
      EXPECT_EQ(host.received, query + refusal + closing_lines);
    }
  }
}

// A whole session: screen A and Enter, the credits and Enter, Q. Each key goes through `keys`; with
// `lf_ends` the door's line ends are looked for as LF alone.
void tour(LineHost& host, bool lf_ends, const std::vector<std::string>& keys) {
  auto sent = [&](const std::string& bytes) { return lf_ends ? replaced(bytes, "\r\n", "\n") : bytes; };
  const std::string after[] = {query, menu_end, chooser_end, enter_prompt, chooser_end,
                               menu_end, enter_prompt, menu_end};
  for (std::size_t k = 0; k < keys.size(); ++k) {
    ASSERT_TRUE(host.read_until(sent(after[k]))) << "before key " << k;
    host.send(keys[k]);
  }
  EXPECT_EQ(host.read_to_end(), 0);
}

const std::vector<std::string> plain_keys = {"RIPSCRIP015400", "S", "A", "\r", "X", "R", "\r", "Q"};

TEST(LineEndToEnd, ATelnetConnectionDoublesEveryFFAndTakesTheCommandsOut) {
  const std::string screen = "!|c0F|L\xFF" "0001010|#\r\n\xFF\xFF\r\nlast line \xFF\r\n";
  // Telnet commands around the keys: NOP, AYT, a doubled 0xFF (a key the menu ignores), a window size
  // whose width is "Q", an option refused for "Q", and Enter as CR NUL.
  const std::vector<std::string> telnet_keys = {
      "\xFF\xF1RIPSCRIP\xFF\xF6" "015400",
      "\xFF\xFF\xFF\xFA\x1F\x00\x51\x00\x19\xFF\xF0S"s,
      "\xFF\xFC\x51" "A",
      "\r\0"s,
      "\xFF\xFE\x51X",
      "R\xFF\xF1",
      "\r\0\xFF\xF6"s,
      "Q"};
  std::vector<std::string> sessions;
  struct Run {
    Route route;
    const std::vector<std::string>* keys;
  };
  for (Run run : {Run{Route::socket, &plain_keys}, Run{Route::telnet, &plain_keys}, Run{Route::telnet, &telnet_keys}}) {
    NodeDir node;
    offer_screen(node, screen);
    LineHost host(run.route);
    host.start(node);
    tour(host, false, *run.keys);
    sessions.push_back(host.received);
  }
  ASSERT_NE(sessions[0].find(screen), std::string::npos);
  EXPECT_EQ(sessions[1], replaced(sessions[0], "\xFF", "\xFF\xFF"));
  EXPECT_EQ(replaced(sessions[1], "\xFF\xFF", "\xFF"), sessions[0]);
  EXPECT_EQ(sessions[2], sessions[1]);
}

TEST(LineEndToEnd, BehindAHostThatAddsCrTheCallerGetsTheDirectSession) {
  std::vector<std::string> sessions;
  for (bool lf_ends : {false, true}) {
    NodeDir node;
    LineHost host(Route::stdio);
    std::vector<std::pair<std::string, std::string>> environment;
    if (lf_ends) environment.emplace_back("TAVOLEN_LINE_ENDS", "lf");
    host.start(node, environment);
    tour(host, lf_ends, plain_keys);
    sessions.push_back(lf_ends ? replaced(host.received, "\n", "\r\n") : host.received);
  }
  EXPECT_NE(sessions[0].find(closing_lines), std::string::npos);
  EXPECT_EQ(sessions[1], sessions[0]);
}

}  // namespace
}  // namespace tavolen::e2e

namespace tavolen::e2e {
namespace {

using fake::closing_lines;
using fake::menu_end;
using fake::query;
using namespace std::chrono_literals;
using namespace std::string_literals;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool flood_sanitized = true;  // the sanitizer's shadow and quarantine take their own memory
#else
constexpr bool flood_sanitized = false;
#endif

// A caller who floods the main menu with keys it ignores at loopback speed for three seconds, on a
// pseudo-terminal, a socket and a telnet socket (with telnet commands among the keys): the door's
// peak memory stays within a few MiB of a quiet session's, the console says once that input was dropped, and after a pause the caller's
// Q ends the session, every byte the caller got as in the session without the flood.
TEST(LineEndToEnd, AKeyFloodIsDroppedBeyondTheBoundWithMemoryFlat) {
  struct Run {
    Route route;
    std::string chunk;
  };
  const Run runs[] = {{Route::device, std::string(4096, 'z')},
                      {Route::socket, std::string(65536, 'z')},
                      {Route::telnet, [] {
                         std::string chunk;
                         while (chunk.size() < 65536) chunk += "zz\xFF\xF1zz\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0z"s;
                         return chunk;
                       }()}};
  for (const Run& run : runs) {
    SCOPED_TRACE(static_cast<int>(run.route));
    std::string quiet_session;
    long quiet_peak = 0;
    for (bool flooded : {false, true}) {
      NodeDir node;
      LineHost host(run.route);
      host.start(node);
      ASSERT_TRUE(host.read_until(query));
      host.send("RIPSCRIP015400");
      ASSERT_TRUE(host.read_until(menu_end));
      if (flooded) {
        EXPECT_GT(host.flood(run.chunk, 3000ms), 1000000u) << "a flood, not a trickle";
      }
      const long peak = host.peak_memory_kib();
      ASSERT_GT(peak, 0);
      if (!flooded) quiet_peak = peak;
      if (flooded && !flood_sanitized) {
        EXPECT_LT(peak, quiet_peak + 4096) << "KiB: a few more than without the flood";
        EXPECT_LT(peak, 64 * 1024) << "KiB";
      }
      host.read_at(1e9, 500ms);  // the caller pauses before the key, as a person does
      host.send("Q");
      ASSERT_EQ(host.read_to_end(), 0);
      EXPECT_TRUE(host.received.ends_with(closing_lines));
      const std::string console = node.read("CONSOLE.TXT");
      const std::size_t noted = console.find(input_dropped_line());
      if (!flooded) {
        quiet_session = host.received;
        EXPECT_EQ(noted, std::string::npos);
        continue;
      }
      EXPECT_EQ(host.received, quiet_session);
      ASSERT_NE(noted, std::string::npos) << console;
      EXPECT_EQ(console.find(input_dropped_line(), noted + 1), std::string::npos) << "noted once";
    }
  }
}

}  // namespace
}  // namespace tavolen::e2e
