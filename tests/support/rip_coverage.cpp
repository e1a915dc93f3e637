#include "rip_coverage.h"

#include <algorithm>
#include <climits>

#include "pictures/rip_canvas.h"

namespace tavolen::rip {

namespace {

// The smallest box around the x, y pairs in `numbers` from `first` on.
Box points_box(const std::vector<int>& numbers, std::size_t first) {
  Box box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (std::size_t i = first; i + 1 < numbers.size(); i += 2) {
    box = {std::min(box.x0, numbers[i]), std::min(box.y0, numbers[i + 1]), std::max(box.x1, numbers[i]),
           std::max(box.y1, numbers[i + 1])};
  }
  return box;
}

// The box around a centre and two radii.
Box radii_box(int cx, int cy, int rx, int ry) { return {cx - rx, cy - ry, cx + rx, cy + ry}; }

// The whole screen.
constexpr Box kWholeScreen{0, 0, kScreenWidth - 1, kScreenHeight - 1};

// Follows one command, adding its mark or its fault and keeping the clipboard.
class Follower {
 public:
  Follower(Coverage& out, int line) : out_(out), line_(line) {}

  // Adds what `c` draws, reads or changes.
  void follow(const Command& c) {
    const auto& n = c.numbers;
    const std::string& k = c.code;
    if (k == "p" || k == "P" || k == "l") return mark(c, points_box(n, 1));
    if (k == "L" || k == "R" || k == "B") return mark(c, points_box(n, 0));
    if (k == "Z") return mark(c, points_box({n.begin(), n.end() - 1}, 0));
    if (k == "X") return mark(c, {n[0], n[1], n[0], n[1]});
    if (k == "o") return mark(c, radii_box(n[0], n[1], n[2], n[3]));
    if (k == "O" || k == "V" || k == "i") return mark(c, radii_box(n[0], n[1], n[4], n[5]));
    if (k == "C") return mark(c, radii_box(n[0], n[1], n[2], n[2]));
    if (k == "A" || k == "I") return mark(c, radii_box(n[0], n[1], n[4], n[4]));
    if (k == "E" || k == "*") return reset(c);
    if (k == "1C") return copy(c);
    if (k == "1P") return paste(c);
    if (k == "1G") return mark(c, {n[0], n[5], n[2], n[5] + n[3] - n[1]});
    if (k == "F" || k == "1I") fault(c, "cannot be modelled");
  }

 private:
  // Adds a mark for `c` covering `box`.
  void mark(const Command& c, Box box, bool reads = false) {
    out_.marks.push_back({c.code, box, reads, line_});
  }
  // Adds a fault of `c`.
  void fault(const Command& c, const std::string& message) {
    out_.errors.push_back("line " + std::to_string(line_) + ": " + c.code + " " + message);
  }
  // A reset or an erase covers the whole screen; a reset also erases the clipboard.
  void reset(const Command& c) {
    if (c.code == "*") out_.clipboard.reset();
    mark(c, kWholeScreen);
  }
  // A copy reads its area and fills the clipboard.
  void copy(const Command& c) {
    const Box box{c.numbers[0], c.numbers[1], c.numbers[2], c.numbers[3]};
    mark(c, box, true);
    out_.clipboard = box;
  }
  // A paste covers the clipboard's size at its point, if there is a clipboard and room.
  void paste(const Command& c) {
    if (!out_.clipboard) return fault(c, "pastes an empty clipboard");
    const Box& clip = *out_.clipboard;
    const Box box{c.numbers[0], c.numbers[1], c.numbers[0] + clip.x1 - clip.x0,
                  c.numbers[1] + clip.y1 - clip.y0};
    if (!kWholeScreen.contains(box)) return fault(c, "pastes beyond the screen's edge");
    mark(c, box);
  }

  Coverage& out_;  // where marks and faults go
  int line_;        // the number of the line being followed
};

}  // namespace

Coverage cover(const std::vector<std::string>& lines, std::optional<Box> clipboard) {
  Coverage out;
  out.clipboard = clipboard;
  const auto joined = join_continued_lines(lines);
  for (std::size_t i = 0; i < joined.size(); ++i) {
    const ParsedLine parsed = parse_line(joined[i]);
    if (!parsed.errors.empty()) {  // a faulty line has no reliable numbers to follow
      out.errors.push_back("line " + std::to_string(i + 1) + " is faulty: " + parsed.errors.front());
      continue;
    }
    Follower follower(out, static_cast<int>(i + 1));
    for (const Command& command : parsed.commands) follower.follow(command);
  }
  return out;
}

}  // namespace tavolen::rip
