// Reading a text as a number, alone: the value is the number at the start of the text as the rules cut
// it, and rounding it into 16 or 32 bits goes to the nearest whole number, halves to the even one, or
// raises the overflow failure exactly when that number does not fit. Inputs whose first byte is odd
// are taken as eight bytes of a real number instead, so that rounding is searched near every edge.
#include <cmath>
#include <cstring>
#include <limits>

#include "fuzz_support.h"
#include "number_reference.h"
#include "session/text_rules.h"

namespace tavolen::fuzz {
namespace {

// Rounding `value` into 16 and 32 bits: the reference's whole number or the overflow failure.
void check_rounding(double value) {
  if (std::isnan(value)) {
    require(failure_of([&] { to_int16(value); }) == failure::overflow, "a NaN does not fit 16 bits");
    require(failure_of([&] { to_int32(value); }) == failure::overflow, "a NaN does not fit 32 bits");
    return;
  }
  std::optional<double> whole = reference_whole(value, -std::numeric_limits<double>::max(),
                                                std::numeric_limits<double>::max());
  if (whole && round_half_even(value) != *whole) fail("round_half_even of " + std::to_string(value));
  std::int16_t small = 0;
  std::optional<int> failure = failure_of([&] { small = to_int16(value); });
  std::optional<double> fits = reference_whole(value, -32768, 32767);
  require(failure.has_value() == !fits.has_value(), "to_int16 overflows exactly outside -32768..32767");
  if (failure) require(*failure == failure::overflow, "the overflow failure is 6");
  if (fits && small != *fits) fail("to_int16 of " + std::to_string(value));
  std::int32_t wide = 0;
  failure = failure_of([&] { wide = to_int32(value); });
  fits = reference_whole(value, -2147483648.0, 2147483647.0);
  require(failure.has_value() == !fits.has_value(), "to_int32 overflows exactly outside its range");
  if (fits && wide != *fits) fail("to_int32 of " + std::to_string(value));
}

// The text's number against the reference; a sum of digits may miss the correctly rounded value by a
// few units in its last place, so values that close to a half are left to the raw-number inputs.
void check_text(std::string_view text) {
  double expected = reference_number(text);
  double got = read_number(text);
  bool huge = std::fabs(expected) > 1e300 || std::fabs(got) > 1e300;
  if (huge) {
    require(std::signbit(got) == std::signbit(expected) && std::fabs(got) > 1e300 && std::fabs(expected) > 1e300,
            "a number beyond every range reads as one");
  } else {
    require(got == expected || std::fabs(got - expected) <= 1e-12 * std::fabs(expected),
            "read_number of the text");
  }
  if (near_a_half(expected) && got != expected) return;
  check_rounding(got);
  require(failure_of([&] { to_int16(got); }).has_value() == !as_int16(text).has_value(),
          "the text fits 16 bits exactly when its number does");
}

void check_number(InputReader input) {
  if (input.byte() % 2 == 0) return check_text(input.rest());
  std::string raw = input.take(8);
  raw.resize(8, '\0');
  double value;
  std::memcpy(&value, raw.data(), sizeof value);
  check_rounding(value);
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_number(tavolen::fuzz::InputReader(data, size));
  return 0;
}
