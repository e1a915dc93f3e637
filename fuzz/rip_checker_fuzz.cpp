// The RIPscrip line checker alone, over any lines: MegaNum values are base 36 of 0-9 and A-Z and
// never wrap; continued lines are joined at an odd run of closing backslashes; a line's faults are the
// same whether checked alone or among others; a line without faults has exactly one command per
// unescaped bar, every command read in full, its text the segment's tail with escapes undone, and the
// areas it draws on inside the 640 by 350 screen where its arguments say so; button fields joined by
// "<>" give back their text.
#include <climits>

#include "fuzz_support.h"
#include "pictures/rip_checker.h"
#include "rip_coverage.h"

namespace tavolen::fuzz {
namespace {

using rip::Box;

// The MegaNum value of `digits` from its definition, or nothing for another character or a value
// beyond an int.
std::optional<int> reference_meganum(std::string_view digits) {
  long long value = 0;
  for (char c : digits) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 36 + digit;
    if (value > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(value);
}

// Lines whose odd run of closing backslashes continues them on the next line, that backslash removed.
std::vector<std::string> reference_join(const std::vector<std::string>& lines) {
  std::vector<std::string> joined;
  bool continuing = false;
  for (const std::string& line : lines) {
    std::size_t run = 0;
    while (run < line.size() && line[line.size() - 1 - run] == '\\') ++run;
    std::string body = run % 2 == 1 ? line.substr(0, line.size() - 1) : line;
    if (continuing) joined.back() += body;
    else joined.push_back(body);
    continuing = run % 2 == 1;
  }
  if (continuing) joined.back() += '\\';
  return joined;
}

// The segments of a line: what follows each bar that no backslash escapes.
std::vector<std::string> segments(std::string_view line) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      if (out.empty()) out.emplace_back();
      out.back() += line[i];
      if (i + 1 < line.size()) out.back() += line[++i];
    } else if (line[i] == '|') {
      out.emplace_back();
    } else if (!out.empty()) {
      out.back() += line[i];
    }
  }
  return out;
}

// A text written the RIPscrip way: backslash before "!", "|" and backslash.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '!' || c == '|' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

constexpr Box screen{0, 0, rip::kScreenWidth - 1, rip::kScreenHeight - 1};

// The drawing commands whose every coordinate the table bounds to the screen.
bool bounded(const std::string& code) {
  for (const char* c : {"L", "R", "B", "X", "p", "P", "l", "Z", "1C", "1P", "E", "*"}) {
    if (code == c) return true;
  }
  return false;
}

void check_clean_line(const std::string& line, const rip::ParsedLine& parsed) {
  std::vector<std::string> parts = segments(line);
  require(parsed.commands.size() == parts.size(), "one command per unescaped bar");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const rip::Command& command = parsed.commands[i];
    require(command.complete, "a line without faults has every command read in full");
    require(parts[i].starts_with(command.code), "the command's code starts its segment");
    if (command.has_text) require(parts[i].ends_with(escaped(command.text)), "the text is the segment's escaped tail");
    for (int n : command.numbers) require(n >= 0, "MegaNum arguments are not negative");
  }
}

void check_coverage(const std::vector<std::string>& lines, const std::vector<std::string>& joined) {
  rip::Coverage coverage = rip::cover(lines);
  int last = 0;
  for (const rip::Mark& mark : coverage.marks) {
    require(mark.line >= last && mark.line >= 1 && mark.line <= static_cast<int>(joined.size()), "marks in line order");
    last = mark.line;
    if (bounded(mark.code)) require(screen.contains(mark.box), "a bounded command draws inside the screen");
    require(mark.box.contains(mark.box), "a box contains itself");
  }
  if (coverage.clipboard) require(screen.contains(*coverage.clipboard), "the clipboard is a screen area");
}

void check_checker(const std::string& bytes) {
  std::vector<std::string> lines = reference_lines(bytes, true);
  for (const std::string& line : lines) {
    require(rip::meganum_value(line.substr(0, 12)) == reference_meganum(line.substr(0, 12)), "the MegaNum value");
  }
  std::vector<std::string> joined = rip::join_continued_lines(lines);
  require(joined == reference_join(lines), "continued lines joined");
  std::vector<std::string> all = rip::check_lines(lines);
  std::size_t counted = 0;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    rip::ParsedLine parsed = rip::parse_line(joined[i]);
    counted += parsed.errors.size();
    if (parsed.errors.empty()) check_clean_line(joined[i], parsed);
    for (const rip::Command& command : parsed.commands) {
      if (command.code != "1U") continue;
      std::string together;
      for (const std::string& field : rip::button_fields(command.text)) {
        require(field.find("<>") == std::string::npos, "no field holds the separator");
        together += field + "<>";
      }
      together.resize(together.size() - 2);
      require(together == command.text, "the fields joined give back the text");
    }
  }
  require(all.size() == counted, "the lines' faults are the faults of each line");
  check_coverage(lines, joined);
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_checker(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
