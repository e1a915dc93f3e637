#include "session/text_rules.h"

#include <cfenv>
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

double read_number(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  double sign = 1;
  if (text[i] == '+' || text[i] == '-') sign = text[i++] == '-' ? -1 : 1;
  double value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && is_digit(text[i]); ++i, scale /= 10) value += (text[i] - '0') * scale;
  }
  return sign * value;
}

// The default rounding mode rounds halves to the even neighbour.
double round_half_even(double value) {
  std::fesetround(FE_TONEAREST);
  return std::nearbyint(value);
}

std::int16_t to_int16(double value) { return to_whole<std::int16_t>(value); }

std::int32_t to_int32(double value) { return to_whole<std::int32_t>(value); }

}  // namespace tavolen
