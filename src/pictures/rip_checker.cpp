#include "pictures/rip_checker.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <initializer_list>

namespace tavolen::rip {
namespace {

// One numeric argument of a command: its name, its width in MegaNum digits and its allowed values.
struct Arg {
  std::string_view name;  // the argument's name in the command table
  int width;              // how many MegaNum digits it takes
  std::int64_t min;       // its smallest allowed value
  std::int64_t max;       // its largest allowed value
  // Values outside min..max that terminals take all the same (they clip a coordinate one past the edge,
  // draw a line of thickness 0 one pixel wide): a note, not a fault.
  std::int64_t tolerated_min = min;
  std::int64_t tolerated_max = max;
  bool one_digit_tolerated = false;  // a lone last digit is read as the whole number (|W0)
};

// What follows a command's fixed numeric arguments.
enum class Tail {
  none,    // nothing: the next "|" or the line's end comes at once
  points,  // a 2-digit point count, then that many x:2 y:2 pairs
  text,    // a text that runs to the next unescaped "|"
  button,  // a button text: icon, label and host command separated by "<>"
};

// One entry of the command table: the code after the bar, the reference's symbol, arguments and tail.
struct Syntax {
  std::string_view code;    // the level digits and the command letter
  std::string_view symbol;  // the command's symbol, RIP_LINE and the like
  std::vector<Arg> args;    // the fixed numeric arguments in order
  Tail tail = Tail::none;   // what follows them
};

// The largest value `width` MegaNum digits can write.
constexpr std::int64_t widest(int width) {
  std::int64_t value = 1;
  for (int i = 0; i < width; ++i) value *= 36;
  return value - 1;
}

// An x coordinate of the screen; terminals clip x 640, one past the right edge.
Arg x(std::string_view name) { return {name, 2, 0, kScreenWidth - 1, 0, kScreenWidth}; }
// A y coordinate of the screen; terminals clip the ten rows below it (350 to 359), which screens drawn
// for taller screens reach.
Arg y(std::string_view name) { return {name, 2, 0, kScreenHeight - 1, 0, kScreenHeight + 9}; }
// A colour number of the 16-colour palette.
Arg colour(std::string_view name) { return {name, 2, 0, 15}; }
// A number of `width` digits within `min`..`max`.
Arg ranged(std::string_view name, int width, std::int64_t min, std::int64_t max) {
  return {name, width, min, max};
}
// A number of `width` digits with any value they can write.
Arg any(std::string_view name, int width) { return {name, width, 0, widest(width)}; }
// An angle in degrees.
Arg angle(std::string_view name) { return {name, 2, 0, 360}; }

// Every command of RIPscrip 1.54, levels 0, 1 and 9, with its argument widths.
const std::vector<Syntax>& command_table() {
  static const std::vector<Syntax> table = {
      {"w", "RIP_TEXT_WINDOW", {any("x0", 2), any("y0", 2), any("x1", 2), any("y1", 2),
                                ranged("wrap", 1, 0, 1), ranged("size", 1, 0, 4)}},
      {"v", "RIP_VIEWPORT", {x("x0"), y("y0"), x("x1"), y("y1")}},
      {"*", "RIP_RESET_WINDOWS", {}},
      {"e", "RIP_ERASE_WINDOW", {}},
      {"E", "RIP_ERASE_VIEW", {}},
      {"g", "RIP_GOTOXY", {ranged("x", 2, 0, 90), ranged("y", 2, 0, 42)}},
      {"H", "RIP_HOME", {}},
      {">", "RIP_ERASE_EOL", {}},
      {"c", "RIP_COLOR", {colour("color")}},
      {"Q", "RIP_SET_PALETTE", std::vector<Arg>(16, ranged("c", 2, 0, 63))},
      {"a", "RIP_ONE_PALETTE", {colour("color"), ranged("value", 2, 0, 63)}},
      {"W", "RIP_WRITE_MODE", {{"mode", 2, 0, 1, 0, 1, true}}},
      {"m", "RIP_MOVE", {x("x"), y("y")}},
      {"T", "RIP_TEXT", {}, Tail::text},
      {"@", "RIP_TEXT_XY", {x("x"), y("y")}, Tail::text},
      {"Y", "RIP_FONT_STYLE", {ranged("font", 2, 0, 10), ranged("direction", 2, 0, 1),
                               ranged("size", 2, 0, 10), any("res", 2)}},
      {"X", "RIP_PIXEL", {x("x"), y("y")}},
      {"L", "RIP_LINE", {x("x0"), y("y0"), x("x1"), y("y1")}},
      {"R", "RIP_RECTANGLE", {x("x0"), y("y0"), x("x1"), y("y1")}},
      {"B", "RIP_BAR", {x("x0"), y("y0"), x("x1"), y("y1")}},
      {"C", "RIP_CIRCLE", {x("x_center"), y("y_center"), any("radius", 2)}},
      {"O", "RIP_OVAL", {x("x"), y("y"), angle("st_ang"), angle("end_ang"), any("x_rad", 2),
                         any("y_rad", 2)}},
      {"o", "RIP_FILLED_OVAL", {x("x_center"), y("y_center"), any("x_rad", 2), any("y_rad", 2)}},
      {"A", "RIP_ARC", {x("x"), y("y"), angle("start_ang"), angle("end_ang"), any("radius", 2)}},
      {"V", "RIP_OVAL_ARC", {x("x"), y("y"), angle("st_ang"), angle("e_ang"), any("radx", 2),
                             any("rady", 2)}},
      {"I", "RIP_PIE_SLICE", {x("x"), y("y"), angle("start_ang"), angle("end_ang"),
                              any("radius", 2)}},
      {"i", "RIP_OVAL_PIE_SLICE", {x("x"), y("y"), angle("st_ang"), angle("e_ang"), any("radx", 2),
                                   any("rady", 2)}},
      {"Z", "RIP_BEZIER", {x("x1"), y("y1"), x("x2"), y("y2"), x("x3"), y("y3"), x("x4"), y("y4"),
                           any("cnt", 2)}},
      {"P", "RIP_POLYGON", {}, Tail::points},
      {"p", "RIP_FILL_POLYGON", {}, Tail::points},
      {"l", "RIP_POLYLINE", {}, Tail::points},
      {"F", "RIP_FILL", {x("x"), y("y"), colour("border")}},
      {"=", "RIP_LINE_STYLE", {ranged("style", 2, 0, 4), any("user_pat", 4), {"thick", 2, 1, 3, 0, 3}}},
      {"S", "RIP_FILL_STYLE", {ranged("pattern", 2, 0, 11), colour("color")}},
      {"s", "RIP_FILL_PATTERN", {ranged("c1", 2, 0, 255), ranged("c2", 2, 0, 255),
                                 ranged("c3", 2, 0, 255), ranged("c4", 2, 0, 255),
                                 ranged("c5", 2, 0, 255), ranged("c6", 2, 0, 255),
                                 ranged("c7", 2, 0, 255), ranged("c8", 2, 0, 255), colour("col")}},
      {"#", "RIP_NO_MORE", {}},
      {"1M", "RIP_MOUSE", {any("num", 2), x("x0"), y("y0"), x("x1"), y("y1"), ranged("clk", 1, 0, 1),
                           ranged("clr", 1, 0, 1), any("res", 5)}, Tail::text},
      {"1K", "RIP_KILL_MOUSE_FIELDS", {}},
      {"1T", "RIP_BEGIN_TEXT", {x("x1"), y("y1"), x("x2"), y("y2"), any("res", 2)}},
      {"1t", "RIP_REGION_TEXT", {ranged("justify", 1, 0, 1)}, Tail::text},
      {"1E", "RIP_END_TEXT", {}},
      {"1C", "RIP_GET_IMAGE", {x("x0"), y("y0"), x("x1"), y("y1"), any("res", 1)}},
      {"1P", "RIP_PUT_IMAGE", {x("x"), y("y"), ranged("mode", 2, 0, 4), any("res", 1)}},
      {"1W", "RIP_WRITE_ICON", {any("res", 1)}, Tail::text},
      {"1I", "RIP_LOAD_ICON", {x("x"), y("y"), ranged("mode", 2, 0, 4), ranged("clipboard", 1, 0, 1),
                               any("res", 2)}, Tail::text},
      {"1B", "RIP_BUTTON_STYLE", {any("wid", 2), any("hgt", 2), ranged("orient", 2, 0, 4),
                                  any("flags", 4), any("bevsize", 2), colour("dfore"),
                                  colour("dback"), colour("bright"), colour("dark"),
                                  colour("surface"), ranged("grp_no", 2, 0, 35), any("flags2", 2),
                                  colour("uline_col"), colour("corner_col"), any("res", 6)}},
      {"1U", "RIP_BUTTON", {x("x0"), y("y0"), x("x1"), y("y1"), ranged("hotkey", 2, 0, 255),
                            ranged("flags", 1, 0, 3), any("res", 1)}, Tail::button},
      {"1D", "RIP_DEFINE", {any("flags", 3), any("res", 2)}, Tail::text},
      {"1\x1b", "RIP_QUERY", {ranged("mode", 1, 0, 2), any("res", 3)}, Tail::text},
      {"1G", "RIP_COPY_REGION", {x("x0"), y("y0"), x("x1"), y("y1"), any("res", 2), y("dest_line")}},
      {"1R", "RIP_READ_SCENE", {any("res", 8)}, Tail::text},
      {"1F", "RIP_FILE_QUERY", {ranged("mode", 2, 0, 4), any("res", 4)}, Tail::text},
      {"9\x1b", "RIP_ENTER_BLOCK_MODE", {ranged("mode", 1, 0, 1), ranged("proto", 1, 0, 7),
                                          ranged("file_type", 2, 0, 5), any("res", 4)}, Tail::text},
  };
  return table;
}

// Commands indexed by their level digit (0 for none) and letter: every command is looked up, often
// many times a line, and a walk through the table compared every code.
constexpr std::size_t kCodeSlots = 10 * 256;

// The slot of `code` in an index by level and letter, or kCodeSlots for a code no command can have.
std::size_t code_slot(std::string_view code) {
  const auto letter = [&] { return static_cast<unsigned char>(code.back()); };
  if (code.size() == 1) return letter();
  if (code.size() == 2 && code[0] >= '1' && code[0] <= '9') {
    return static_cast<std::size_t>(code[0] - '0') * 256 + letter();
  }
  return kCodeSlots;
}

// The table entry of `code`, or nullptr for a command RIPscrip 1.54 does not define.
const Syntax* find_syntax(std::string_view code) {
  static const auto index = [] {
    std::array<const Syntax*, kCodeSlots + 1> slots{};
    for (const Syntax& syntax : command_table()) slots[code_slot(syntax.code)] = &syntax;
    slots[kCodeSlots] = nullptr;
    return slots;
  }();
  return code.empty() ? nullptr : index[code_slot(code)];
}

// The value of one MegaNum digit, or -1.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// The command's code as a reader sees it, with the escape character spelt out.
std::string printable(std::string_view code) {
  std::string out = "|";
  for (const char c : code) out += c == '\x1b' ? std::string("<esc>") : std::string(1, c);
  return out;
}

// The pieces joined into one text, allocated once: a bad line has many faults, and each costs.
std::string joined_text(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

// Sums up the departures of a line as the check reports them: the first few of each grade spelt out,
// the rest only counted, a message that a command repeats counted once. Only the messages spelt out
// are made whole, so that a line of thousands of faulty commands costs in step with its length.
class Summing {
 public:
  Summing(LineSummary& out, std::size_t shown) : out_(out), shown_(shown) {}
  // A new command begins: its messages are compared with each other only.
  void begin_command() {
    bodies_.clear();
    spans_.clear();
  }
  // Takes one message of a command; `prefix` makes the prefix when the message is spelt out.
  template <typename Prefix>
  void take(Severity severity, std::initializer_list<std::string_view> message, const Prefix& prefix) {
    std::size_t size = 0;
    for (const std::string_view piece : message) size += piece.size();
    for (const Span& span : spans_) {
      if (span.grade == severity && span.size == size && same(span.at, message)) return;
    }
    const std::size_t start = bodies_.size();
    for (const std::string_view piece : message) bodies_ += piece;
    const std::string_view body = std::string_view(bodies_).substr(start);
    spans_.push_back({start, size, severity});
    const bool fault = severity == Severity::fault;
    std::size_t& count = fault ? out_.fault_count : out_.note_count;
    if (count++ < shown_) (fault ? out_.faults : out_.notes).push_back(joined_text({prefix(), body}));
  }
  // Whether `faults` and `notes` more would only be counted: of each grade given, as many as are shown
  // are spelt out already.
  bool only_counted(std::size_t faults, std::size_t notes) const {
    return (faults == 0 || out_.fault_count >= shown_) && (notes == 0 || out_.note_count >= shown_);
  }
  // The faults and notes counted so far.
  std::pair<std::size_t, std::size_t> counts() const { return {out_.fault_count, out_.note_count}; }
  // Counts `faults` and `notes` more, for a command that repeats one read before.
  void count_again(std::size_t faults, std::size_t notes) {
    out_.fault_count += faults;
    out_.note_count += notes;
  }

 private:
  struct Span {
    std::size_t at;
    std::size_t size;
    Severity grade;
  };
  // Whether the message kept at `at` is the one given in pieces, compared where it stands.
  bool same(std::size_t at, std::initializer_list<std::string_view> message) const {
    for (const std::string_view piece : message) {
      if (std::string_view(bodies_).substr(at, piece.size()) != piece) return false;
      at += piece.size();
    }
    return true;
  }

  LineSummary& out_;
  std::size_t shown_;
  std::string bodies_;       // the messages of the current command, one after another
  std::vector<Span> spans_;  // where each stands in bodies_
};

// Collects the faults and notes of one command, each prefixed with the command and its column; a quiet
// report keeps only their grades, for the renderer, which draws what a terminal draws and says nothing;
// a summing one hands them to its Summing.
class Report {
 public:
  // `code` must outlive the report.
  Report(ParsedLine& line, std::string_view code, std::size_t column, bool quiet, Summing* summing)
      : errors_(line.errors), grades_(line.grades), first_(line.grades.size()), code_(code), column_(column),
        quiet_(quiet), summing_(summing) {
    if (summing_ != nullptr) summing_->begin_command();
  }
  // Records one fault, its message given in pieces.
  void fault(std::initializer_list<std::string_view> message) { record(Severity::fault, message); }
  // Records one note: outside the 1.54 letter, drawn right all the same.
  void note(std::initializer_list<std::string_view> message) { record(Severity::note, message); }
  // Records one fault.
  void fault(std::string_view message) { fault({message}); }
  // Whether no fault (nor note) was recorded for this command.
  bool clean() const { return grades_.size() == first_; }
  // Whether the command has faults; notes leave its numbers as a terminal reads them.
  bool sound() const { return !faulted_; }
  // Whether only grades are kept: a caller that draws stops reading a command at its first fault.
  bool quiet() const { return quiet_; }
  // Whether the messages are summed up: one that repeats within a command is counted once.
  bool summing() const { return summing_ != nullptr; }

 private:
  // Records one message of the given grade.
  void record(Severity severity, std::initializer_list<std::string_view> message) {
    grades_.push_back(severity);
    faulted_ = faulted_ || severity == Severity::fault;
    if (quiet_) return;
    if (summing_ != nullptr) return summing_->take(severity, message, [this]() -> const std::string& { return prefix(); });
    prefix();
    std::size_t size = prefix_.size();
    for (const std::string_view piece : message) size += piece.size();
    std::string& error = errors_.emplace_back();
    error.reserve(size);
    error += prefix_;
    for (const std::string_view piece : message) error += piece;
  }

  // The command and its column, made at the first fault.
  const std::string& prefix() {
    if (prefix_.empty()) prefix_ = joined_text({printable(code_), " at column ", std::to_string(column_), ": "});
    return prefix_;
  }

  std::vector<std::string>& errors_;  // the line's faults and notes
  std::vector<Severity>& grades_;     // the grade of each
  std::size_t first_;                 // how many faults the line had before this command
  std::string_view code_;             // the command's code, for the prefix
  std::size_t column_;                // the column of its bar
  std::string prefix_;                // the command and its column, made at the first fault
  bool quiet_;                        // grades only, no messages
  Summing* summing_;                  // where the messages go instead of errors_, when set
  bool faulted_ = false;              // a fault was recorded for this command
};

// Reads the MegaNum of `arg.width` digits at `pos` in `body`, checking its digits and its range.
std::optional<int> read_arg(std::string_view body, std::size_t& pos, const Arg& arg, Report& report) {
  if (arg.one_digit_tolerated && body.size() - pos == 1 && digit_value(body[pos]) >= arg.min &&
      digit_value(body[pos]) <= arg.max) {
    report.note({"argument ", arg.name, " wants ", std::to_string(arg.width), " digits, found 1 (terminals read \"",
                 body.substr(pos, 1), "\" as ", std::to_string(digit_value(body[pos])), ")"});
    return digit_value(body[pos++]);
  }
  if (body.size() - pos < static_cast<std::size_t>(arg.width)) {
    report.fault({"argument ", arg.name, " wants ", std::to_string(arg.width), " digits, found ",
                  std::to_string(body.size() - pos)});
    pos = body.size();
    return std::nullopt;
  }
  std::int64_t value = 0;
  const std::string_view digits = body.substr(pos, static_cast<std::size_t>(arg.width));
  pos += digits.size();
  for (const char c : digits) {
    const int d = digit_value(c);
    if (d < 0) {
      report.fault({"argument ", arg.name, " \"", digits, "\" is no MegaNum"});
      return std::nullopt;
    }
    value = value * 36 + d;
  }
  if (value < arg.min || value > arg.max) {
    const std::string message = joined_text({"argument ", arg.name, " is ", std::to_string(value), ", outside ",
                                             std::to_string(arg.min), "..", std::to_string(arg.max)});
    const bool tolerated = value >= arg.tolerated_min && value <= arg.tolerated_max;
    tolerated ? report.note({message}) : report.fault(message);
  }
  return static_cast<int>(std::min<std::int64_t>(value, INT_MAX));
}

// The faults of arguments that the body ran out before, for every command: each argument's message when
// no digit of it is left, and from each argument on, the arguments whose message has not come earlier.
// A command cut short has all its missing arguments counted in one go, without building a message each.
struct MissingArgs {
  std::vector<std::string> messages;                // "argument c wants 2 digits, found 0", by argument
  std::vector<std::vector<std::size_t>> distinct;   // from argument i: those whose message is new
};

// The missing-argument messages of `syntax`, made once for every command of the table.
const MissingArgs& missing_args(const Syntax& syntax) {
  static const std::vector<MissingArgs> all = [] {
    std::vector<MissingArgs> tables;
    for (const Syntax& entry : command_table()) {
      MissingArgs& table = tables.emplace_back();
      for (const Arg& arg : entry.args) {
        table.messages.push_back(joined_text({"argument ", arg.name, " wants ", std::to_string(arg.width), " digits, found 0"}));
      }
      table.distinct.resize(entry.args.size() + 1);
      for (std::size_t from = 0; from < entry.args.size(); ++from) {
        for (std::size_t i = from; i < entry.args.size(); ++i) {
          const auto first = std::find(table.messages.begin() + static_cast<std::ptrdiff_t>(from), table.messages.end(),
                                       table.messages[i]);
          if (first == table.messages.begin() + static_cast<std::ptrdiff_t>(i)) table.distinct[from].push_back(i);
        }
      }
    }
    return tables;
  }();
  return all[static_cast<std::size_t>(&syntax - command_table().data())];
}

// Records that the arguments of `syntax` from `from` on have no digit left: each of them one by one, or
// only those a summing report has not seen in this command.
void report_missing(const Syntax& syntax, std::size_t from, Report& report) {
  if (from >= syntax.args.size()) return;
  const MissingArgs& missing = missing_args(syntax);
  if (report.quiet()) return report.fault(missing.messages[from]);  // a drawing stops at the first fault
  if (!report.summing()) {
    for (std::size_t i = from; i < syntax.args.size(); ++i) report.fault(missing.messages[i]);
    return;
  }
  for (const std::size_t i : missing.distinct[from]) report.fault(missing.messages[i]);
}

// Undoes the escapes of a text argument; a lone backslash or a stray escape is a fault. A bare "!" is
// outside the letter, but only a "|" ends a command, so terminals draw it as it stands: a note, and
// the "!" stays in the text.
std::string unescape(std::string_view raw, Report& report) {
  std::string text;
  text.reserve(raw.size());
  bool bare_bang = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '!' && !bare_bang) {
      report.note({"text has an unescaped \"!\" (write \"\\!\"); terminals draw it as it stands"});
      bare_bang = true;
    } else if (c == '\\') {
      const char next = i + 1 < raw.size() ? raw[i + 1] : '\0';
      if (next != '!' && next != '|' && next != '\\') {
        report.fault("text has a backslash that escapes nothing");
        continue;
      }
      ++i;
      text += next;
      continue;
    }
    text += c;
  }
  return text;
}

// Reads the point count and the points of a polygon or poly-line.
void read_points(std::string_view body, std::size_t& pos, Command& command, Report& report) {
  const auto count = read_arg(body, pos, ranged("npoints", 2, 2, 512), report);
  if (!count) return;
  command.numbers.reserve(command.numbers.size() + 1 + 2 * static_cast<std::size_t>(*count));
  command.numbers.push_back(*count);
  const std::size_t wanted = static_cast<std::size_t>(*count) * 4;
  if (body.size() - pos != wanted) {
    report.fault({std::to_string(*count), " points want ", std::to_string(wanted), " digits, found ",
                  std::to_string(body.size() - pos)});
    return;
  }
  for (int i = 0; i < *count; ++i) {
    for (const Arg& arg : {x("x"), y("y")}) {
      if (const auto value = read_arg(body, pos, arg, report)) command.numbers.push_back(*value);
    }
  }
}

// The text-window cell ranges for each font size: the last column and the last row.
constexpr std::array<std::array<int, 2>, 5> kCellLimits = {{{79, 42}, {90, 42}, {79, 24}, {90, 24},
                                                            {39, 24}}};

// Checks the text window's cells against the ranges of its font size.
void check_text_window(const Command& c, Report& report) {
  if (c.numbers.size() != 6 || c.numbers[5] > 4) return;
  const auto [last_column, last_row] = kCellLimits[static_cast<std::size_t>(c.numbers[5])];
  if (c.numbers[0] > last_column || c.numbers[2] > last_column || c.numbers[1] > last_row ||
      c.numbers[3] > last_row) {
    // Terminals cut the text window at the screen's edge.
    report.note({"text window cells beyond column ", std::to_string(last_column), " or row ",
                 std::to_string(last_row), " for size ", std::to_string(c.numbers[5])});
  }
  if (c.numbers[0] > c.numbers[2] || c.numbers[1] > c.numbers[3]) {
    report.fault("text window corners are not upper-left then lower-right");
  }
}

// Checks that the first corner of a region is its upper-left and the second its lower-right.
void check_corners(const Command& c, Report& report) {
  const std::size_t first = c.code == "1M" ? 1 : 0;
  if (c.numbers.size() < first + 4) return;
  if (c.numbers[first] > c.numbers[first + 2] || c.numbers[first + 1] > c.numbers[first + 3]) {
    // Terminals sort the corners of a copied area and of a mouse region; a text region they do not.
    const std::string_view message = "region corners are not upper-left then lower-right";
    c.code == "1T" ? report.fault(message) : report.note({message});
  }
}

// Checks that a graphics viewport has a positive size unless it is switched off with all zeros.
void check_viewport(const Command& c, Report& report) {
  if (c.numbers.size() != 4) return;
  const bool off = std::all_of(c.numbers.begin(), c.numbers.end(), [](int n) { return n == 0; });
  if (!off && (c.numbers[0] >= c.numbers[2] || c.numbers[1] >= c.numbers[3])) {
    report.fault("viewport corners are not upper-left then lower-right");
  }
}

// Checks that a drawn text is not empty.
void check_some_text(const Command& c, Report& report) {
  if (c.text.empty()) report.fault("text is empty");
}

// Checks that a button text has at most the three fields icon, label and host command.
void check_button_text(const Command& c, Report& report) {
  const auto fields = button_fields(c.text);
  if (fields.size() > 3) {
    report.fault({"button text has ", std::to_string(fields.size()), " \"<>\" fields, at most 3"});
  }
}

// Checks that a block-mode command closes its optional file name with "<>".
void check_block_mode(const Command& c, Report& report) {
  if (!c.text.ends_with("<>")) report.fault("block mode text must end with \"<>\"");
}

// One check beyond argument widths and ranges.
using ExtraCheck = void (*)(const Command&, Report&);

// The checks beyond argument widths and ranges, by command code.
const std::vector<std::pair<std::string_view, ExtraCheck>>& extra_checks() {
  static const std::vector<std::pair<std::string_view, ExtraCheck>> checks = {
      {"w", check_text_window},   {"v", check_viewport},       {"1C", check_corners},
      {"1M", check_corners},      {"1T", check_corners},       {"T", check_some_text},
      {"@", check_some_text},     {"1U", check_button_text},   {"1W", check_some_text},
      {"1I", check_some_text},    {"1R", check_some_text},     {"1F", check_some_text},
      {"9\x1b", check_block_mode},
  };
  return checks;
}

// Runs the extra check that applies to `command`, if any.
void run_extra_checks(const Command& command, Report& report) {
  static const auto index = [] {
    std::array<ExtraCheck, kCodeSlots + 1> slots{};
    for (const auto& [code, check] : extra_checks()) slots[code_slot(code)] = check;
    slots[kCodeSlots] = nullptr;
    return slots;
  }();
  if (command.code.empty()) return;
  if (const ExtraCheck check = index[code_slot(command.code)]) check(command, report);
}

// The position of the next "|" at or after `pos` that no backslash escapes, or the line's end.
std::size_t next_bar(std::string_view line, std::size_t pos) {
  for (; pos < line.size(); ++pos) {
    if (line[pos] == '\\') {
      ++pos;
    } else if (line[pos] == '|') {
      break;
    }
  }
  return std::min(pos, line.size());
}

// The level digits and the command letter that start at `pos`, which is moved past them.
std::string read_code(std::string_view line, std::size_t& pos) {
  std::string code;
  if (pos < line.size() && line[pos] >= '1' && line[pos] <= '9') {
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') code += line[pos++];
  }
  if (pos < line.size() && line[pos] != '|') code += line[pos++];
  return code;
}

// Parses the arguments of one known command from its body (everything after its code).
Command parse_arguments(const Syntax& syntax, std::string code, std::string_view body, Report& report) {
  Command command{std::move(code), {}, {}, syntax.tail == Tail::text || syntax.tail == Tail::button};
  command.numbers.reserve(std::min(syntax.args.size(), body.size()));  // none for a bare command cut short
  std::size_t pos = 0;
  for (std::size_t i = 0; i < syntax.args.size(); ++i) {
    if (report.quiet() && !report.sound()) break;  // it will not be drawn: the rest is not read
    if (pos == body.size()) {  // the body has run out: every argument left lacks all its digits
      report_missing(syntax, i, report);
      break;
    }
    if (const auto value = read_arg(body, pos, syntax.args[i], report)) command.numbers.push_back(*value);
  }
  if (report.quiet() && !report.sound()) {
    command.complete = false;
    return command;
  }
  if (syntax.tail == Tail::points) {
    read_points(body, pos, command, report);
  } else if (command.has_text) {
    command.text = unescape(body.substr(std::min(pos, body.size())), report);
  } else if (pos < body.size()) {
    report.fault({"\"", body.substr(pos), "\" after the last argument"});
  }
  // A command with notes only is drawn as terminals draw it; one with a fault is not drawn at all.
  command.complete = report.sound();
  run_extra_checks(command, report);
  return command;
}

// Whether `body` (after "|$") is the rest of a text variable such as "$SBARON$": letters and digits, then "$".
bool text_variable(std::string_view body) {
  return body.size() >= 2 && body.back() == '$' &&
         std::all_of(body.begin(), body.end() - 1, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// The commands a summing check read last, and how many faults and notes each had: a command's messages
// depend on its text alone, so one that repeats, once nothing more is spelt out, is only counted again.
class RecentCommands {
 public:
  // The counts of a command read before as `text`, or nullptr.
  const std::pair<std::size_t, std::size_t>* find(std::string_view text) const {
    for (const Seen& seen : seen_) {
      if (!seen.text.empty() && seen.text == text) return &seen.counts;
    }
    return nullptr;
  }
  // Keeps the counts of `text`, which must outlive this, in place of the oldest kept.
  void keep(std::string_view text, std::pair<std::size_t, std::size_t> counts) {
    seen_[next_] = {text, counts};
    next_ = (next_ + 1) % seen_.size();
  }

 private:
  struct Seen {
    std::string_view text;  // the command from its bar to the next one's
    std::pair<std::size_t, std::size_t> counts;
  };
  std::array<Seen, 8> seen_{};  // lines of hostile screens repeat a few commands over and over
  std::size_t next_ = 0;
};

// Parses the command whose bar is at `pos` and moves `pos` to the next command's bar.
void parse_command(std::string_view line, std::size_t& pos, ParsedLine& out, bool quiet, Summing* summing,
                   RecentCommands* recent) {
  ++out.commands_read;
  const std::size_t column = pos + 1;
  const std::size_t bar = pos;
  ++pos;
  const std::string code = read_code(line, pos);
  const std::size_t end = next_bar(line, pos);
  const std::string_view text = line.substr(bar, end - bar);
  std::pair<std::size_t, std::size_t> before{};
  if (summing != nullptr && recent != nullptr) {
    const auto* seen = recent->find(text);
    if (seen != nullptr && summing->only_counted(seen->first, seen->second)) {
      summing->count_again(seen->first, seen->second);
      pos = end;
      return;
    }
    before = summing->counts();
  }
  Report report(out, code, column, quiet, summing);
  const Syntax* syntax = find_syntax(code);
  const bool lettered = !code.empty() && (std::isprint(static_cast<unsigned char>(code.back())) ||
                                          code.back() == '\x1b');
  if (!lettered) {
    report.fault("no command letter");
  } else if (code == "$" && text_variable(line.substr(pos, end - pos))) {
    report.note({"text variable $", line.substr(pos, end - pos), " is no RIPscrip 1.54 command (SyncTERM acts on it)"});
  } else if (syntax == nullptr) {
    report.fault("is no RIPscrip 1.54 command");
  } else {
    Command command = parse_arguments(*syntax, code, line.substr(pos, end - pos), report);
    // A summing check wants the messages only; a drawing one the commands it can draw.
    if (command.complete || (!quiet && summing == nullptr)) out.commands.push_back(std::move(command));
  }
  pos = end;
  if (summing != nullptr && recent != nullptr) {
    const auto after = summing->counts();
    recent->keep(text, {after.first - before.first, after.second - before.second});
  }
}

}  // namespace

std::optional<int> meganum_value(std::string_view digits) {
  std::int64_t value = 0;
  for (const char c : digits) {
    const int d = digit_value(c);
    if (d < 0) return std::nullopt;
    value = value * 36 + d;
    if (value > INT_MAX) return std::nullopt;  // six digits can already write more than an int holds
  }
  return static_cast<int>(value);
}

std::vector<std::string> join_continued_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> joined;
  bool continuing = false;
  for (const std::string& line : lines) {
    const auto kept = line.find_last_not_of('\\');
    const std::size_t slashes = line.size() - (kept == std::string::npos ? 0 : kept + 1);
    const bool continues = slashes % 2 == 1;
    const std::string body = continues ? line.substr(0, line.size() - 1) : line;
    if (continuing) {
      joined.back() += body;
    } else {
      joined.push_back(body);
    }
    continuing = continues;
  }
  if (continuing) joined.back() += '\\';  // a continuation with no next line stays visible as a fault
  return joined;
}

namespace {

// Parses `line`; with `every_fault` false it stops after the command with the first fault, for a
// caller that only asks whether the line is sound; `quiet` keeps the grades and spells out no message;
// `summing`, when set, takes the messages instead of the parsed line.
ParsedLine parse_commands(std::string_view line, bool every_fault, bool quiet, Summing* summing = nullptr) {
  ParsedLine out;
  if (!line.starts_with("!|")) {
    if (!quiet) out.errors.push_back("a RIPscrip line begins with \"!|\"");
    out.grades.push_back(Severity::fault);
    return out;
  }
  std::size_t pos = 1;
  RecentCommands recent;
  while (pos < line.size() && (every_fault || out.grades.empty())) parse_command(line, pos, out, quiet, summing, &recent);
  return out;
}

}  // namespace

ParsedLine parse_line(std::string_view line) { return parse_commands(line, true, false); }

ParsedLine parse_for_drawing(std::string_view line) { return parse_commands(line, true, true); }

std::vector<std::string> check_line(std::string_view line) { return parse_line(line).errors; }

LineSummary summarise_line(std::string_view line, std::size_t shown) {
  LineSummary summary;
  Summing summing(summary, shown);
  ParsedLine parsed = parse_commands(line, true, false, &summing);
  for (std::string& error : parsed.errors) {  // a line that is no RIPscrip line at all
    ++summary.fault_count;
    if (summary.faults.size() < shown) summary.faults.push_back(std::move(error));
  }
  return summary;
}

std::vector<GradedFault> grade_line(std::string_view line) {
  ParsedLine parsed = parse_line(line);
  std::vector<GradedFault> graded;
  graded.reserve(parsed.errors.size());
  for (std::size_t i = 0; i < parsed.errors.size(); ++i) {
    graded.push_back({std::move(parsed.errors[i]), parsed.grades[i]});
  }
  return graded;
}

std::vector<std::string> check_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> errors;
  const auto joined = join_continued_lines(lines);
  for (std::size_t i = 0; i < joined.size(); ++i) {
    for (const std::string& error : check_line(joined[i])) {
      errors.push_back(joined_text({"line ", std::to_string(i + 1), ": ", error}));
    }
  }
  return errors;
}

std::vector<std::string> button_fields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (auto at = text.find("<>"); at != std::string_view::npos; at = text.find("<>", start)) {
    fields.emplace_back(text.substr(start, at - start));
    start = at + 2;
  }
  fields.emplace_back(text.substr(start));
  return fields;
}

bool Box::contains(const Box& other) const {
  return other.x0 >= x0 && other.y0 >= y0 && other.x1 <= x1 && other.y1 <= y1;
}

}  // namespace tavolen::rip
