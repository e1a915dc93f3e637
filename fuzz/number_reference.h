// The number rules of the set-up written apart from the door's reader: the number at the start of a
// text, rounding halves to the even neighbour, and whether the result fits a whole number.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tavolen::fuzz {

// The number at the start of a text, read by the C library from the part the rules allow: leading
// blanks, a sign, digits and a decimal fraction; 0 when there is no digit.
inline double reference_number(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  std::size_t start = i;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  std::string number(text.substr(start, i - start));
  if (number.find_first_of("0123456789", digits - start) == std::string::npos) return 0;
  return std::strtod(number.c_str(), nullptr);
}

// Nearest whole number, halves to the even one; nothing when it does not fit between `low` and `high`.
inline std::optional<double> reference_whole(double value, double low, double high) {
  double whole = std::floor(value);
  double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2) != 0)) whole += 1;
  if (!(whole >= low && whole <= high)) return std::nullopt;
  return whole;
}

// A value whose fraction lies so close to one half that the last bits of a sum decide its rounding.
inline bool near_a_half(double value) {
  double fraction = value - std::floor(value);
  return std::fabs(fraction - 0.5) <= 1e-9 * std::max(1.0, std::fabs(value));
}

inline std::optional<double> as_int16(std::string_view text) {
  return reference_whole(reference_number(text), -32768, 32767);
}

// The port of a drop-file line 1: "COM0:" to "COM4:" exactly, anything else 0.
inline int reference_port(std::string_view line) {
  const char* names[] = {"COM0:", "COM1:", "COM2:", "COM3:", "COM4:"};
  for (int port = 0; port < 5; ++port) {
    if (line == names[port]) return port;
  }
  return 0;
}

}  // namespace tavolen::fuzz
