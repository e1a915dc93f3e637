#include "drop_copy.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/failure.h"
#include "platform/text_file.h"
#include "session/text_rules.h"

namespace tavolen::node {

namespace {

constexpr char ctrl_z = 26;
// The lines a DOOR.SYS must hold for the door, which reads 35 of them.
constexpr std::size_t door_sys_lines = 35;
// A DOOR32.SYS has 11 lines; a host that leaves out the last two still gives all the door needs.
constexpr std::size_t door32_least_lines = 9;

// True when `text` is digits with blanks around them, and a minus sign first when `signed_ok`.
bool whole_number(std::string_view text, bool signed_ok) {
  const std::string trimmed = trim_blanks(text);
  std::string_view digits = trimmed;
  if (signed_ok && !digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

// True when `text` starts with a number by the door's rule (blanks, a sign, digits, a fraction).
bool has_leading_number(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && text[i] >= '0' && text[i] <= '9') return true;
  return i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9';
}

// A whole number as text, without a fraction or an exponent.
std::string whole_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// The speed the door gets: the host's, unless the door would read it as 0.
std::string speed_for(const std::string& text) {
  return std::fabs(read_number(text)) <= 0.5 ? std::string(usable_speed) : text;
}

// The name the door shows: `name`, or `alias` when asked for and not blank.
const std::string& shown_name(const std::string& name, const std::string& alias, const CopyOptions& options) {
  return options.alias && !trim_blanks(alias).empty() ? alias : name;
}

// Line `number` (from 1) of `lines`, or "" past the end.
std::string line_of(const std::vector<std::string>& lines, std::size_t number) {
  return number <= lines.size() ? lines[number - 1] : std::string();
}

// The DOOR.SYS lines made fit for the door: the port, the speed, the name and the minutes.
void mend_door_sys(std::vector<std::string>& lines, const CopyOptions& options) {
  lines[0] = "COM1:";
  lines[1] = speed_for(lines[1]);
  if (lines.size() >= 36) lines[9] = shown_name(lines[9], lines[35], options);
  // Beyond what the door counts first, so that the seconds cut whatever the minutes were. A host that
  // keeps no seconds writes 0 there: only a count above 0 limits the minutes.
  std::string& seconds = lines[17];
  std::string& minutes = lines[18];
  minutes = countable_minutes(minutes);
  if (whole_number(seconds, false) && read_number(seconds) > 0 && whole_number(minutes, false)) {
    const double allowed = std::floor(read_number(seconds) / 60);
    if (allowed < read_number(minutes)) minutes = whole_text(allowed);
  }
}

// True when line 4 of a DOOR32.SYS, the host's name and version, names WWIV.
bool names_wwiv(const std::string& host) {
  const std::string name = upper_case(trim_blanks(host));
  return name.starts_with("WWIV") && (name.size() == 4 || name[4] == ' ' || name[4] == '/' || name[4] == '-');
}

// The minutes and seconds of a DOOR32.SYS's line 9: minutes, or WWIV's seconds (7080 for 118 minutes).
void time_left(const std::string& line9, bool wwiv, std::string& minutes, std::string& seconds) {
  const bool in_seconds = wwiv && has_leading_number(line9);
  const std::string whole_minutes = in_seconds ? whole_text(std::floor(read_number(line9) / 60)) : line9;
  minutes = countable_minutes(whole_minutes);
  if (in_seconds && minutes == whole_minutes && whole_number(line9, false)) {
    seconds = trim_blanks(line9);
  } else {
    seconds = whole_number(minutes, false) ? whole_text(read_number(minutes) * 60) : "0";
  }
}

// A 52-line DOOR.SYS from the lines of a DOOR32.SYS: usual values first (flags, counts, dates and
// times), then what the DOOR32.SYS says.
std::vector<std::string> door_sys_from_door32(const std::vector<std::string>& d32, bool wwiv,
                                              const CopyOptions& options) {
  const std::string& today = options.today;
  const std::string& now = options.now;
  std::vector<std::string> lines = {
      "COM1:", "0", "8", "1", "0", "Y", "N", "N", "N", "", "", "", "", "", "", "0", today, "0", "0", "GR",
      "24", "N", "", "0", today, "0", "Z", "0", "0", "0", "0", today, "", "", "Sysop", "", "00:00", "Y", "N",
      "N", "7", "0", today, now, now, "0", "0", "0", "0", "", "0", "0"};
  std::string node = line_of(d32, 11);
  if (trim_blanks(node).empty()) node = '1';
  std::string terminal = d32.size() >= 10 ? trim_blanks(d32[9]) : "1";
  std::string minutes, seconds;
  time_left(line_of(d32, 9), wwiv, minutes, seconds);
  lines[1] = lines[4] = speed_for(line_of(d32, 3));
  lines[3] = node;
  lines[9] = shown_name(line_of(d32, 6), line_of(d32, 7), options);
  lines[14] = line_of(d32, 8);
  lines[17] = seconds;
  lines[18] = minutes;
  lines[19] = terminal == "3" ? "RIP" : terminal == "0" ? "NG" : "GR";
  lines[25] = line_of(d32, 5);
  lines[35] = line_of(d32, 7);
  return lines;
}

// The lines joined, each ended by CR LF or LF. Where lines end at LF, a line whose text ends in CR
// ends in CR LF, since the door takes a CR right before the LF for part of the line end.
std::string joined(const std::vector<std::string>& lines, bool cr_ends) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += cr_ends || (!line.empty() && line.back() == '\r') ? "\r\n" : "\n";
  }
  return text;
}

// True when `text` holds a NUL byte: no host writes one into a drop file, while pictures and archives
// are full of them.
bool binary(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Why a file of `count` lines that is no DOOR32.SYS is no DOOR.SYS either.
std::string too_short(std::size_t count) {
  std::string text = "is neither a DOOR.SYS nor a DOOR32.SYS that the door can read: it has ";
  text += std::to_string(count);
  text += count == 1 ? " line" : " lines";
  text += ", and a DOOR.SYS has at least 35, while a DOOR32.SYS has a line type in line 1 and a handle in "
          "line 2 (set the host to write DOOR.SYS or DOOR32.SYS for this door, not DORINFO1.DEF, CHAIN.TXT "
          "or another kind)";
  return text;
}

}  // namespace

bool read_drop_lines(std::string_view text, DropLines& out, std::string& fault) {
  out = {};
  const std::size_t first_end = text.find_first_of(std::string_view("\r\n\x1a", 3));
  out.cr_ends = first_end != std::string_view::npos && text[first_end] == '\r';
  TextFileReader reader{std::string(text), LineEnds::first_line_end};
  try {
    while (!reader.at_end()) out.lines.push_back(reader.read_line());
  } catch (const RuntimeFailure& failure) {
    fault = failure.detail;
    return false;
  }
  return true;
}

std::string countable_minutes(const std::string& text) {
  if (!has_leading_number(text)) return text;
  const double value = read_number(text);
  if (value >= most_minutes + 0.5) return std::to_string(most_minutes);
  if (value < -most_minutes - 1.5) return std::to_string(-most_minutes - 1);
  return text;
}

DropCopy make_drop_copy(std::string_view host_file, const CopyOptions& options) {
  DropCopy copy;
  if (host_file.empty() || host_file.front() == ctrl_z) {
    copy.refusal = "is empty: the host wrote no line into it";
    return copy;
  }
  if (binary(host_file)) {
    copy.refusal = "is no text but a binary file (it holds NUL bytes): no DOOR.SYS or DOOR32.SYS";
    return copy;
  }
  DropLines read;
  std::string fault;
  if (!read_drop_lines(host_file, read, fault)) {
    copy.refusal = "cannot be read as the door reads it: " + fault;
    return copy;
  }
  std::vector<std::string>& lines = read.lines;
  const bool door32 = lines.size() < door_sys_lines && lines.size() >= 2 && whole_number(lines[0], false) &&
                      whole_number(lines[1], true);
  if (door32) {
    copy.kind = DropKind::door32_sys;
    copy.handle = trim_blanks(lines[1]);
    if (lines.size() < door32_least_lines) {
      copy.refusal = "is a DOOR32.SYS (a line type in line 1, a handle in line 2) of only ";
      copy.refusal += std::to_string(lines.size());
      copy.refusal += " lines: the host must write its 11";
      return copy;
    }
    copy.wwiv = names_wwiv(lines[3]);
    copy.bytes = joined(door_sys_from_door32(lines, copy.wwiv, options), read.cr_ends);
    return copy;
  }
  if (lines.size() < door_sys_lines) {
    copy.refusal = too_short(lines.size());
    return copy;
  }
  mend_door_sys(lines, options);
  copy.bytes = joined(lines, read.cr_ends);
  return copy;
}

}  // namespace tavolen::node
