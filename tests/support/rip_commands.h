// RIPscrip commands written out for tests: MegaNum numbers and commands of two-digit arguments.
#pragma once

#include <initializer_list>
#include <string>

namespace tavolen::rip::testing_rip {

// `value` written as `width` MegaNum digits.
inline std::string meganum(int value, int width = 2) {
  std::string digits(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value /= 36) {
    digits[static_cast<std::size_t>(i)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % 36];
  }
  return digits;
}

// A command of `code` with two-digit arguments: "|", the code, then each number.
inline std::string command(const std::string& code, std::initializer_list<int> numbers) {
  std::string out = "|" + code;
  for (const int n : numbers) out += meganum(n, 2);
  return out;
}

}  // namespace tavolen::rip::testing_rip
