// The door's own DOOR.SYS, made from the DOOR.SYS or DOOR32.SYS that a BBS host wrote: pure, no I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavolen::node {

// The speed the door's copy gets when the host wrote 0 (the door would take that for a local log-on).
inline constexpr const char* usable_speed = "38400";
// The most minutes the door can count (a larger number ends the session with a failure at once).
inline constexpr int most_minutes = 32767;
// The most bytes a drop file may hold: a DOOR.SYS is a few hundred.
inline constexpr std::size_t largest_drop_file = 65536;

// A file's lines as the door reads them, and the line end its copy keeps.
struct DropLines {
  std::vector<std::string> lines;  // lines 1 to N at 0 to N-1
  bool cr_ends = false;            // the first line ends at CR: every line of the copy ends in CR LF
};

// Splits `text` by the door's own reader: the first line end decides (CR, with or without LF, or LF),
// NUL bytes are dropped and a Ctrl-Z ends the file. False, with `fault` set, for a line the door cannot
// read.
bool read_drop_lines(std::string_view text, DropLines& out, std::string& fault);

enum class DropKind { door_sys, door32_sys };

// What the copy needs besides the host's file: --alias, and the date and time of today's usual values.
struct CopyOptions {
  bool alias = false;
  std::string today;  // MM/DD/YY
  std::string now;    // HH:MM
};

// The door's copy of a host's drop file, or the reason the door could not use it.
struct DropCopy {
  DropKind kind = DropKind::door_sys;
  std::string handle;   // a DOOR32.SYS's line 2, trimmed: the host's descriptor of the caller
  bool wwiv = false;    // a DOOR32.SYS of WWIV, whose line 9 holds seconds
  std::string bytes;    // the door's DOOR.SYS, with the host's line-end convention
  std::string refusal;  // when not empty, why the door cannot use the file: follows "the drop file NAME "
};

// Tells a DOOR.SYS (35 lines or more) from a DOOR32.SYS (a line type in line 1, a handle in line 2,
// fewer than 35 lines) and makes the door's copy of either.
DropCopy make_drop_copy(std::string_view host_file, const CopyOptions& options);

// `text` as minutes the door can count: beyond what it counts becomes the nearest it can.
std::string countable_minutes(const std::string& text);

}  // namespace tavolen::node
