#include "session/text_rules.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/failure.h"

namespace tavolen {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <typename Whole>
Whole to_whole(double value) {
  double rounded = round_half_even(value);
  if (!(rounded >= std::numeric_limits<Whole>::min() && rounded <= std::numeric_limits<Whole>::max())) {
    raise_failure(failure::overflow);
  }
  return static_cast<Whole>(rounded);
}

}  // namespace

std::string trim_blanks(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string upper_case(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// The number's text is cut by the rules, then converted in one go, correctly rounded: adding its digits
// one by one would lose the value of a long fraction, down to nothing at hundreds of places.
double read_number(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  const std::size_t start = i;
  bool whole_digits = false;  // a digit other than 0 before the point
  for (; i < text.size() && is_digit(text[i]); ++i) whole_digits = whole_digits || text[i] != '0';
  bool any_digit = i > start;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i) any_digit = true;
  }
  if (!any_digit) return 0;
  double value = 0;
  const std::string_view cut = text.substr(start, i - start);
  const std::from_chars_result read = std::from_chars(cut.data(), cut.data() + cut.size(), value);
  if (read.ec == std::errc::result_out_of_range) {
    // Beyond every double: too large when it has whole digits, else too small to tell from zero.
    value = whole_digits ? std::numeric_limits<double>::infinity() : 0;
  }
  return negative ? -value : value;
}

// The default rounding mode rounds halves to the even neighbour.
double round_half_even(double value) {
  std::fesetround(FE_TONEAREST);
  return std::nearbyint(value);
}

std::int16_t to_int16(double value) { return to_whole<std::int16_t>(value); }

std::int32_t to_int32(double value) { return to_whole<std::int32_t>(value); }

}  // namespace tavolen
