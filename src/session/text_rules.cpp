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

namespace {

// The number at the start of a text as the rules cut it: its digits and point, without blanks or sign.
struct NumberText {
  std::string_view digits;    // empty when the text holds no number
  bool negative = false;
  bool whole_digits = false;  // a digit other than 0 before the point
};

// Cuts the number at the start of `text`: blanks skipped, an optional sign, digits and a decimal fraction,
// up to the first byte that cannot continue it.
NumberText cut_number(std::string_view text) {
  NumberText number;
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return number;
  if (text[i] == '+' || text[i] == '-') number.negative = text[i++] == '-';
  const std::size_t start = i;
  for (; i < text.size() && is_digit(text[i]); ++i) number.whole_digits = number.whole_digits || text[i] != '0';
  bool any_digit = i > start;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i) any_digit = true;
  }
  if (any_digit) number.digits = text.substr(start, i - start);
  return number;
}

}  // namespace

bool holds_number(std::string_view text) { return !cut_number(text).digits.empty(); }

// The number's text is cut by the rules, then converted in one go, correctly rounded: adding its digits
// one by one would lose the value of a long fraction, down to nothing at hundreds of places.
double read_number(std::string_view text) {
  const NumberText number = cut_number(text);
  if (number.digits.empty()) return 0;
  const bool negative = number.negative;
  const bool whole_digits = number.whole_digits;
  double value = 0;
  const std::string_view cut = number.digits;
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

std::string escaped_for_terminal(std::string_view text) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\x";
    out += hex_digits[c >> 4];
    out += hex_digits[c & 0xF];
  }
  return out;
}

std::string quoted_for_terminal(std::string_view text) {
  std::string out = "\"";
  out += escaped_for_terminal(text);
  out += '"';
  return out;
}

}  // namespace tavolen
