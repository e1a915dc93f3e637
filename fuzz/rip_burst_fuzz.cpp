// The RIP answer's burst filter alone: a burst is accepted exactly when, compared as unsigned text, it
// lies above the one-character text of code 31 and below that of code 145; and that comparison has the
// effect the rule states: a first byte of 32 to 144, or 31 with more bytes behind it.
#include <algorithm>

#include "fuzz_support.h"
#include "screens/rip_capability_test.h"

namespace tavolen::fuzz {
namespace {

// `a` < `b` as texts of unsigned bytes: byte by byte, and on a common prefix the shorter is smaller.
bool text_less(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

bool by_comparison(std::string_view burst) { return text_less("\x1f", burst) && text_less(burst, "\x91"); }

bool by_effect(std::string_view burst) {
  if (burst.empty()) return false;
  auto first = static_cast<unsigned char>(burst[0]);
  return (first >= 32 && first <= 144) || (first == 31 && burst.size() > 1);
}

void check_burst(std::string_view burst) {
  require(by_comparison(burst) == by_effect(burst), "the comparison has the effect the rule states");
  require(burst_accepted(burst) == by_comparison(burst), "the burst filter");
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_burst(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
