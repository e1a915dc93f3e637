// DOOR.SYS over any bytes: the reader keeps the first 35 lines exactly as the rules cut them or raises
// 62, and a whole session set up from them takes the port, speed, name, security level, minutes and
// graphics mode as the set-up rules say, ending in the refusal, the menu, the expiry notice or the trap.
#include <algorithm>
#include <cmath>

#include "fuzz_support.h"
#include "number_reference.h"
#include "screens/main_menu.h"
#include "startup/drop_file.h"
#include "startup/start_up.h"
#include "session/text_rules.h"

namespace tavolen::fuzz {
namespace {

const std::string drop_path = "C:\\BBS\\NODE1\\DOOR.SYS";
const std::string reset = "\f\r\n!|*\r\n";
// The overflow's entry: line 15 overflows before the session's start time is read (no time in the
// entry), lines 19 and 2 after it (the fake's noon).
std::string overflow_entry(bool timed) {
  return std::string("ERROR  6 Occured at ") + (timed ? " 12:00 p.m." : "") +
         " on December 25th, 1995\r\n An unexpected FATAL error has occurred.\r\n"
         " Please check config file and documentation for proper setup.\r\n\r\n";
}
const std::string expiry = "\r\n\r\nSorry, Your Time Has Expired\r\n\r\n";

// The line rules and the number rules of the set-up, each against its reference; false when a number
// lies so near a half that the session's outcome cannot be foretold from the reference.
bool check_lines(const std::vector<std::string>& lines, const DropFileLines& read) {
  bool foreseeable = true;
  for (int index = 1; index <= 35; ++index) {
    require(read[index] == lines[static_cast<std::size_t>(index - 1)], "line " + std::to_string(index) + " as cut");
  }
  for (int index : {2, 15, 19}) {
    const std::string& line = read[index];
    double expected = reference_number(line);
    double got = read_number(line);
    // Summing digit by digit may miss the correctly rounded value by a few units in the last place.
    require(got == expected || std::fabs(got - expected) <= 1e-12 * std::fabs(expected),
            "read_number of line " + std::to_string(index));
    if (near_a_half(expected) && got != expected) {
      foreseeable = false;  // there those units decide the rounding
      continue;
    }
    std::optional<int> failure = failure_of([&] { to_int16(got); });
    require(failure.has_value() == !as_int16(line).has_value(), "to_int16 overflows exactly out of range");
    if (failure) require(failure == failure::overflow, "the overflow failure is 6");
  }
  require(port_from(read[1]) == reference_port(read[1]), "the port of line 1");
  return foreseeable;
}

// What the caller receives for a session set up from `lines`, and whether the trap logs an overflow.
struct Expected {
  std::string sent;
  bool overflow = false;
  bool overflow_timed = false;  // the overflow came after the session's start time was read
  bool local = false;
  bool asks = false;
};

Expected expected_session(const std::vector<std::string>& lines) {
  auto line = [&](int index) { return lines[static_cast<std::size_t>(index - 1)]; };
  Expected expected;
  std::optional<double> security = as_int16(line(15));
  std::optional<double> minutes = as_int16(line(19));
  int port = reference_port(line(1));
  std::optional<double> baud = port == 0 ? 0.0 : reference_whole(reference_number(line(2)), -2147483648.0, 2147483647.0);
  if (!security || !minutes || !baud) {
    expected.overflow = true;
    expected.overflow_timed = security.has_value();
    return expected;
  }
  if (port == 0 || *baud == 0) {
    expected.local = *minutes > 1;  // the expiry notice comes before the refusal
    return expected;
  }
  expected.asks = line(20) != "RIP";
  std::string start = expected.asks ? fake::query : "";
  expected.sent = start + (*minutes <= 1 ? expiry : reset + fake::crlf_lines(main_menu_lines())) + fake::closing_lines;
  return expected;
}

void check_session(const std::string& bytes, const std::vector<std::string>& lines) {
  Expected expected = expected_session(lines);
  fake::DoorNode node;
  if (expected.asks) node.answers_query();
  node.on(fake::menu_end, "Q");
  node.write_files();
  node.fake.files.add(drop_path, bytes);
  int status = run_checked(node);
  check_ending(status, node.sent());
  require_same(node.sent(), expected.sent, "the caller's bytes for this drop file");
  require(node.error_log() == (expected.overflow ? overflow_entry(expected.overflow_timed) : ""), "the error log");
  const std::vector<std::string>& console = node.console_lines();
  bool refused_locally = std::find(console.begin(), console.end(), "Locally. Returning to BBS.") != console.end();
  require(refused_locally == expected.local, "a local session is refused as local");
  bool remote = !expected.sent.empty();
  require(node.fake.world.opens == (remote ? 1 : 0), "the port opened once for a remote caller");
  require(node.fake.world.closes == node.fake.world.opens, "every opened port is closed");
}

void check_drop_file(const std::string& bytes) {
  fake::FakePlatform fake;
  fake.files.add(drop_path, bytes);
  Door door(fake.platform);
  std::optional<int> failure = failure_of([&] { read_drop_file(door, "C:\\BBS\\NODE1\\"); });
  std::vector<std::string> lines = reference_setup_lines(bytes);
  if (lines.size() < 35) {
    require(failure == failure::input_past_end, "a drop file of fewer than 35 lines raises 62");
    return;
  }
  require(!failure.has_value(), "a drop file of 35 lines or more is read");
  if (check_lines(lines, door.drop_file_lines)) check_session(bytes, lines);
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_drop_file(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
