// The RIPscrip answer over any bursts at any moments: each burst is filtered as the rule says, the
// accepted ones are joined in arrival order, and the caller reaches the main menu exactly when the
// joined answer of the window begins with "RIPSCRIP"; everyone else receives exactly the refusal.
#include <map>

#include "fuzz_support.h"
#include "screens/main_menu.h"
#include "screens/rip_capability_test.h"

namespace tavolen::fuzz {
namespace {

const std::string reset = "\f\r\n!|*\r\n";
const std::string refusal =
    "Your communications program does not respond to the RIP Graphics\r\nCapability Query.\r\n"
    "Your system must be capable of displaying and interpreting\r\n"
    "RIP Graphics Codes Before you can use this door.\r\nReturning you to the BBS.\r\n";
constexpr double tick = 1.0 / 32;  // the unit of the fuzzed delays, exact in binary
constexpr double window = 2;

// The filter written from its effect: a first byte of 32 to 144, or 31 with more behind it.
bool reference_accepted(const std::string& burst) {
  if (burst.empty()) return false;
  auto first = static_cast<unsigned char>(burst[0]);
  return (first >= 32 && first <= 144) || (first == 31 && burst.size() > 1);
}

// Bursts that arrive at the same moment reach the door as one; those after the window are never read.
bool reference_capable(const std::multimap<double, std::string>& bursts) {
  std::map<double, std::string> arrivals;
  for (const auto& [at, bytes] : bursts) arrivals[at] += bytes;
  std::string answer;
  for (const auto& [at, burst] : arrivals) {
    if (at > window) break;
    require(burst_accepted(burst) == reference_accepted(burst), "the burst filter");
    if (reference_accepted(burst)) answer += burst;
    if (answer.starts_with("RIPSCRIP")) return true;
  }
  return false;
}

void check_answer(fuzz::InputReader input) {
  fake::DoorNode node;
  std::multimap<double, std::string> bursts;
  for (int count = 0; count < 24 && !input.empty(); ++count) {
    double delay = input.byte() * tick;
    std::string burst = input.take(input.byte());
    require(burst_accepted(burst) == reference_accepted(burst), "the burst filter");
    node.on(count == 0 ? fake::query : "", burst, delay);
    bursts.emplace(delay, burst);
  }
  node.on(fake::menu_end, "Q");
  node.write_files();
  bool capable = reference_capable(bursts);
  int status = run_checked(node);
  check_ending(status, node.sent());
  const std::string menu = fake::query + reset + fake::crlf_lines(main_menu_lines());
  if (capable) {
    require(node.sent().starts_with(menu), "a RIPscrip answer leads to the main menu");
  } else {
    require_same(node.sent(), fake::query + refusal + fake::closing_lines, "no RIPscrip answer: the refusal");
  }
  require(node.error_log().empty(), "no failure on any answer");
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_answer(tavolen::fuzz::InputReader(data, size));
  return 0;
}
