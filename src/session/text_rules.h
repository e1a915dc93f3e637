// The door's rules for texts: trimming, upper-casing and reading a text as a number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavolen {

// Removes blanks (code 32) at both ends; tabs and other bytes stay.
std::string trim_blanks(std::string_view text);
// Turns a to z into A to Z; every other byte stays.
std::string upper_case(std::string_view text);
// The number at the start of `text`: leading blanks skipped, an optional sign, digits and a decimal
// fraction, read up to the first byte that cannot continue it; 0 when there is none.
double read_number(std::string_view text);
// True when `text` starts, after blanks, with a number as read_number reads it (not the 0 of no number).
bool holds_number(std::string_view text);
// Rounds to the nearest whole number, a half going to the even neighbour.
double round_half_even(double value);
// Rounds as round_half_even into 16 bits; a value outside -32768..32767 raises the overflow failure.
std::int16_t to_int16(double value);
// Rounds as round_half_even into 32 bits; a value outside raises the overflow failure.
std::int32_t to_int32(double value);

// `text` with every control byte and every byte over 0x7E written as \xNN ("\x1B"), so that nothing raw
// reaches the sysop's terminal.
std::string escaped_for_terminal(std::string_view text);
// `text` in double quotes, escaped as escaped_for_terminal does.
std::string quoted_for_terminal(std::string_view text);

}  // namespace tavolen
