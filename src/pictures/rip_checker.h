// A RIPscrip 1.54 line checker, for the node check, the viewer and the tests of the door's screens:
// every command known, every numeric argument as wide as the command table
// says, every coordinate on the 640 by 350 screen, text arguments escaped and button texts in fields.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolen::rip {

// The width of the RIPscrip screen in pixels.
inline constexpr int kScreenWidth = 640;
// The height of the RIPscrip screen in pixels.
inline constexpr int kScreenHeight = 350;

// One command of a RIPscrip line as parsed.
struct Command {
  std::string code;          // the level digits and the command letter: "p", "1C", "*"
  std::vector<int> numbers;  // every numeric argument in order; for point lists the count, then x, y pairs
  std::string text;          // the text argument with its escapes undone; empty when the command has none
  bool has_text = false;     // whether the command takes a text argument at all
  bool complete = true;      // false when a fault left an argument unread or unreadable
};

// How much a departure from RIPscrip 1.54 matters on a caller's screen.
enum class Severity {
  fault,  // a terminal draws the line wrong or not at all
  note,   // outside the 1.54 letter, but SyncTERM and RIPtermJS draw it right (an edge pixel, |W0, ...)
};

// One departure of a line from RIPscrip 1.54, with its grade.
struct GradedFault {
  std::string text;
  Severity severity = Severity::fault;
  bool operator==(const GradedFault&) const = default;
};

// A parsed line: its commands and a message for every departure from 1.54 found, faults and notes alike;
// `grades[i]` grades `errors[i]`.
struct ParsedLine {
  std::vector<Command> commands;
  std::size_t commands_read = 0;  // every command read, those left out of `commands` too
  std::vector<std::string> errors;
  std::vector<Severity> grades;
};

// The MegaNum value of `digits` (0-9, A-Z), or nullopt when a character is no MegaNum digit or the
// value does not fit an int.
std::optional<int> meganum_value(std::string_view digits);
// Joins every line that ends with a continuing backslash to the line after it, as a terminal reads them.
std::vector<std::string> join_continued_lines(const std::vector<std::string>& lines);
// Parses one RIPscrip line (continuations already joined) and checks it against the command table.
ParsedLine parse_line(std::string_view line);
// Parses one line as parse_line() does, but only grades its departures (`errors` stays empty) and
// leaves out of `commands` those that a fault keeps from being drawn: what a renderer needs, at a cost
// in step with the line's length however many faults it holds.
ParsedLine parse_for_drawing(std::string_view line);
// The departures of one line from the 1.54 letter, notes included, each a readable message; empty when
// the line is well-formed.
std::vector<std::string> check_line(std::string_view line);
// The departures of one line, each graded as a fault or a note, in the order found.
std::vector<GradedFault> grade_line(std::string_view line);
// The departures of one line summed up: the first `shown` faults and notes spelt out in the order
// found, and how many of each there are, a message that one command repeats counted once (as
// grade_line() with repeats left out would give them). Its cost is in step with the line's length
// however many faults it holds.
struct LineSummary {
  std::vector<std::string> faults;
  std::vector<std::string> notes;
  std::size_t fault_count = 0;
  std::size_t note_count = 0;
};
LineSummary summarise_line(std::string_view line, std::size_t shown);
// The faults of a sequence of lines (joined where continued), each message prefixed with its line number.
std::vector<std::string> check_lines(const std::vector<std::string>& lines);
// The button text fields of a RIP_BUTTON text: icon, label and host command ("<>" separated).
std::vector<std::string> button_fields(std::string_view text);

// A rectangle of pixels, both corners included.
struct Box {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  bool operator==(const Box&) const = default;
  // Whether `other` lies wholly inside this box.
  bool contains(const Box& other) const;
};

}  // namespace tavolen::rip
