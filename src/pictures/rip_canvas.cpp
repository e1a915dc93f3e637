#include "pictures/rip_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>

namespace tavolen::rip {
namespace {

// What the budget charges beyond one step a pixel, measured against the time each takes: each byte read
// (a NUL byte as much as any, since the reader looks at it all the same), each line for
// its own sake, each byte of a RIPscrip line again for the parser, each command run, each pixel of a pie
// slice and each step of an arc for their angles, each segment of a Bezier curve for its points, and
// each edge a filled polygon's row is tested against.
constexpr std::uint64_t kByteCost = 4;
constexpr std::uint64_t kLineCost = 8;
constexpr std::uint64_t kParseCost = 8;
constexpr std::uint64_t kCommandCost = 32;
constexpr std::uint64_t kAngleCost = 32;
constexpr std::uint64_t kArcStepCost = 48;
constexpr std::uint64_t kSegmentCost = 32;
constexpr std::uint64_t kEdgeCost = 6;
// What clearing the whole screen at once costs.
constexpr std::uint64_t kClearCost = kScreenWidth * kScreenHeight / 16;
// The number of pixels on the screen.
constexpr std::size_t kScreenPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// The default 16-colour palette as values of the 64-colour EGA palette (brown is 20, light grey 7).
constexpr std::array<int, 16> kDefaultPalette = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// The eight rows of each predefined fill pattern, most significant bit to the left.
constexpr std::array<std::array<std::uint8_t, 8>, 12> kFillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
}};

// The line style patterns of styles 0 to 3 (style 4 brings its own).
constexpr std::array<unsigned, 4> kLineStyles = {0xFFFF, 0x3333, 0x1E3F, 0x1F1F};

// Where a font's characters sit in their cell: scan lines to the top of capitals, to the top of small
// letters and to the baseline; by font (0 to 10) and size (1 to 10).
struct Metric {
  int top;
  int bow;
  int base;
};
constexpr std::array<std::array<Metric, 10>, 11> kFontMetrics = {{
    {{{0, 2, 6}, {0, 4, 13}, {0, 6, 20}, {0, 8, 27}, {0, 10, 34}, {0, 12, 41}, {0, 14, 48},
      {0, 16, 55}, {0, 18, 62}, {0, 20, 69}}},
    {{{6, 10, 18}, {6, 11, 20}, {8, 13, 23}, {10, 17, 31}, {13, 23, 41}, {16, 28, 51}, {20, 34, 62},
      {25, 42, 77}, {30, 51, 93}, {40, 67, 124}}},
    {{{2, 3, 5}, {2, 4, 6}, {2, 3, 6}, {3, 5, 9}, {4, 7, 12}, {5, 9, 15}, {6, 10, 18}, {7, 12, 22},
      {9, 15, 27}, {12, 20, 36}}},
    {{{7, 11, 19}, {7, 12, 21}, {9, 14, 24}, {11, 18, 32}, {14, 24, 42}, {18, 30, 53}, {22, 36, 64},
      {28, 45, 80}, {33, 54, 96}, {74, 102, 158}}},
    {{{7, 11, 19}, {7, 12, 21}, {9, 14, 24}, {11, 18, 32}, {14, 24, 42}, {18, 30, 53}, {22, 36, 64},
      {28, 45, 80}, {33, 54, 96}, {44, 72, 128}}},
    {{{10, 17, 22}, {10, 18, 24}, {12, 21, 27}, {16, 28, 37}, {21, 37, 49}, {26, 46, 61},
      {32, 56, 74}, {40, 70, 92}, {48, 84, 111}, {63, 111, 147}}},
    {{{9, 13, 21}, {9, 14, 23}, {11, 16, 26}, {14, 21, 35}, {18, 28, 46}, {23, 35, 58}, {28, 42, 70},
      {35, 52, 87}, {42, 63, 105}, {56, 84, 140}}},
    {{{5, 9, 17}, {5, 10, 19}, {7, 12, 22}, {9, 16, 30}, {12, 22, 40}, {15, 27, 50}, {19, 33, 61},
      {24, 41, 77}, {29, 50, 92}, {39, 67, 123}}},
    {{{8, 12, 20}, {8, 13, 22}, {10, 15, 25}, {13, 20, 34}, {17, 27, 45}, {22, 34, 57}, {27, 41, 69},
      {34, 51, 86}, {41, 62, 104}, {54, 83, 139}}},
    {{{7, 14, 32}, {7, 15, 35}, {9, 18, 40}, {12, 24, 54}, {16, 32, 72}, {20, 40, 96}, {25, 49, 109},
      {31, 61, 136}, {38, 74, 164}, {51, 99, 219}}},
    {{{11, 17, 35}, {13, 19, 39}, {14, 22, 44}, {19, 29, 59}, {27, 39, 79}, {33, 49, 99},
      {39, 59, 119}, {49, 74, 149}, {59, 89, 179}, {79, 199, 239}}},
}};

// The button style fields, in the order of RIP_BUTTON_STYLE's arguments.
enum StyleField : std::size_t { kWid, kHgt, kOrient, kFlags, kBevSize, kDFore, kDBack, kBright, kDark,
                                kSurface, kGroup, kFlags2, kULine, kCorner, kStyleFields = 15 };

// Button style flags of the first flags field.
enum ButtonFlag : int { kClipboardButton = 1, kChisel = 8, kRecess = 16, kDropShadow = 32,
                        kAutoStamp = 64, kIconButton = 128, kPlainButton = 256, kBevel = 512,
                        kSunken = 32768 };

// The fill pattern of a RIP_FILL_PATTERN command's first eight arguments.
std::array<std::uint8_t, 8> custom_pattern(const std::vector<int>& n) {
  std::array<std::uint8_t, 8> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(n[i]);
  return rows;
}

// The 8-bit value of one EGA colour component from its primary and secondary bits.
std::uint8_t component(int value, int primary_bit, int secondary_bit) {
  return static_cast<std::uint8_t>(((value >> primary_bit) & 1) * 0xAA + ((value >> secondary_bit) & 1) * 0x55);
}

// Whether a pixel lies inside the ellipse of centre 0,0 and radii rx, ry, as a terminal fills it: the
// radii reach to the outer edges of the pixels at their ends.
bool inside_oval(int dx, int dy, int rx, int ry) {
  const double a = rx + 0.5;
  const double b = ry + 0.5;
  return (dx / a) * (dx / a) + (dy / b) * (dy / b) <= 1.0;
}

// The y radius that makes a circle of radius `r` round on the 640 by 350 screen of a 4:3 monitor.
int aspect_radius(int r) { return static_cast<int>(std::lround(r * 350.0 / 480.0)); }

// The largest dx of row dy inside the ellipse of radii rx, ry, or -1 when the row misses it. Each row
// of an ellipse is one run from -dx to dx, as inside_oval() decides pixel by pixel.
int oval_half_width(int dy, int rx, int ry) {
  if (!inside_oval(0, dy, rx, ry)) return -1;
  const double v = dy / (ry + 0.5);
  int w = static_cast<int>(std::clamp((rx + 0.5) * std::sqrt(std::max(0.0, 1.0 - v * v)), 0.0, rx + 1.0));
  while (inside_oval(w + 1, dy, rx, ry)) ++w;
  while (w > 0 && !inside_oval(w, dy, rx, ry)) --w;
  return w;
}

// How many steps a line from one point to another takes.
std::uint64_t line_steps(int x0, int y0, int x1, int y1) {
  return static_cast<std::uint64_t>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
}

}  // namespace

Canvas::Canvas(const FontSet& fonts, std::uint64_t budget)
    : fonts_(&fonts), pixels_(kScreenPixels, 0), button_style_(kStyleFields, 0), budget_(budget) {
  reset();
  fill_pattern_ = kFillPatterns[1];
}

bool Canvas::spend(std::uint64_t units) {
  if (spent_) return false;
  if (units > budget_ - work_) {
    work_ = budget_;
    spent_ = true;
    spent_at_ = line_number_;
    return false;
  }
  work_ += units;
  if (work_ >= next_pause_ && pause_) pause_if_due();
  return true;
}

void Canvas::pause_if_due() {
  next_pause_ = work_ + pause_steps_;
  pause_();
}

void Canvas::pause_every(std::uint64_t steps, std::function<void()> pause) {
  pause_steps_ = std::max<std::uint64_t>(1, steps);
  pause_ = std::move(pause);
  next_pause_ = work_ + pause_steps_;
}

void Canvas::renew_budget() {
  work_ = 0;
  spent_ = false;
  next_pause_ = pause_steps_;
}

std::string Canvas::budget_warning() const {
  std::string warning;
  if (spent_at_ > 0) {
    warning = "the drawing stopped at line " + std::to_string(spent_at_) + ", where the screen had spent the " +
              std::to_string(budget_) + " steps of work one screen may take; the picture is what was drawn before";
  }
  if (lines_cut_ > 0) {
    if (!warning.empty()) warning += "; ";
    warning += lines_cut_ == 1 ? "line " + std::to_string(first_cut_) + " is"
                               : std::to_string(lines_cut_) + " lines (the first is line " +
                                     std::to_string(first_cut_) + ") are";
    warning += " longer than " + std::to_string(kLongestDrawnLine) + " bytes and drawn only as far as that";
  }
  return warning;
}

std::uint32_t Canvas::new_mark() {
  if (marks_.empty() || mark_ == std::numeric_limits<std::uint32_t>::max()) {
    marks_.assign(kScreenPixels, 0);
    mark_ = 0;
  }
  return ++mark_;
}

void Canvas::reset() {
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  palette_ = kDefaultPalette;
  viewport_ = {0, 0, kScreenWidth - 1, kScreenHeight - 1};
  clip_.clear();
  clip_width_ = 0;
  clip_height_ = 0;
}

void Canvas::run(std::string_view line) {
  ++line_number_;
  if (!spend(kLineCost + line.size())) return;
  if (line.size() > kLongestDrawnLine) note_cut(line_number_);
  run_joined(line.substr(0, kLongestDrawnLine));
}

void Canvas::note_cut(std::size_t number) {
  if (lines_cut_++ == 0) first_cut_ = number;
}

// Every command costs its steps however malformed, so that a line of nothing but bars or of commands
// cut short costs in step with its length.
void Canvas::run_joined(std::string_view line) {
  if (!line.starts_with("!|") || !spend(kParseCost * line.size())) return;
  const ParsedLine parsed = parse_for_drawing(line);
  if (!spend(kCommandCost * (parsed.commands_read - parsed.commands.size()))) return;  // the ones not drawn
  for (const Command& c : parsed.commands) {
    if (!spend(kCommandCost)) return;
    execute(c);
  }
}

void Canvas::take_line(const ScreenLine& line) {
  line_number_ = line.first_line;
  if (line.cut()) note_cut(line.cut_at);
  run_joined(line.text);
}

void Canvas::run_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (spent_) break;
    draw(line);
    draw("\r");
  }
  finish();
}

// Every byte up to a Ctrl-Z costs a step and every line end more, charged where they stand, so that a
// screen of nothing but NUL bytes or line ends costs as much as any other, and the same in pieces of
// any size.
void Canvas::draw(std::string_view bytes) {
  for (const char c : bytes) {
    if (screen_ended_ || spent_) return;
    line_number_ = reader_.lines_ended() + 1;  // the line being read
    if (!spend(kByteCost)) return;
    switch (reader_.take(c)) {
      case ScreenLineReader::Took::screen_end:
        screen_ended_ = true;
        return;
      case ScreenLineReader::Took::line_end:
        spend(kLineCost);
        break;
      case ScreenLineReader::Took::joined_line:
        if (spend(kLineCost)) take_line(reader_.line());
        break;
      case ScreenLineReader::Took::byte:
        break;
    }
  }
}

void Canvas::finish() {
  if (reader_.finish() && !spent_) {
    line_number_ = reader_.line().first_line;
    if (spend(kLineCost)) take_line(reader_.line());
  }
  reader_.clear();
  screen_ended_ = false;
}

void Canvas::draw_screen(std::string_view bytes) {
  draw(bytes);
  finish();
}

int Canvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return pixels_[static_cast<std::size_t>(y * kScreenWidth + x)];
}

std::array<std::uint8_t, 3> Canvas::rgb(int x, int y) const {
  const int value = palette_[static_cast<std::size_t>(pixel(x, y))];
  return {component(value, 2, 5), component(value, 1, 4), component(value, 0, 3)};
}

std::vector<std::uint8_t> Canvas::area(const Box& box) const {
  if (!Box{0, 0, kScreenWidth - 1, kScreenHeight - 1}.contains(box) || box.x0 > box.x1 || box.y0 > box.y1) {
    return {};
  }
  std::vector<std::uint8_t> out;
  for (int y = box.y0; y <= box.y1; ++y) {
    for (int x = box.x0; x <= box.x1; ++x) out.push_back(static_cast<std::uint8_t>(pixel(x, y)));
  }
  return out;
}

std::array<std::array<std::uint8_t, 3>, 16> Canvas::colours() const {
  std::array<std::array<std::uint8_t, 3>, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const int value = palette_[i];
    colours[i] = {component(value, 2, 5), component(value, 1, 4), component(value, 0, 3)};
  }
  return colours;
}

void Canvas::execute(const Command& command) {
  using Handler = void (*)(Canvas&, const std::vector<int>&, const Command&);
  using Args = const std::vector<int>&;
  using Cmd = const Command&;
  static const std::vector<std::pair<std::string_view, Handler>> handlers = {
      {"*", [](Canvas& s, Args, Cmd) {
         if (s.spend(kClearCost)) s.reset();
       }},
      {"e", [](Canvas& s, Args, Cmd) { s.erase_view(); }},
      {"E", [](Canvas& s, Args, Cmd) { s.erase_view(); }},
      {"v", [](Canvas& s, Args n, Cmd) { s.set_viewport(n); }},
      {"c", [](Canvas& s, Args n, Cmd) { s.colour_ = n[0]; }},
      {"a", [](Canvas& s, Args n, Cmd) { s.palette_[static_cast<std::size_t>(n[0])] = n[1]; }},
      {"Q", [](Canvas& s, Args n, Cmd) { std::copy(n.begin(), n.end(), s.palette_.begin()); }},
      {"S", [](Canvas& s, Args n, Cmd) { s.set_fill(kFillPatterns[static_cast<std::size_t>(n[0])], n[1]); }},
      {"s", [](Canvas& s, Args n, Cmd) { s.set_fill(custom_pattern(n), n[8]); }},
      {"W", [](Canvas& s, Args n, Cmd) { s.write_mode_ = n[0]; }},
      {"=", [](Canvas& s, Args n, Cmd) { s.set_line_style(n); }},
      {"Y", [](Canvas& s, Args n, Cmd) { s.set_font(n[0], n[2]); }},
      {"m", [](Canvas& s, Args n, Cmd) { s.move_to(n[0], n[1]); }},
      {"1B", [](Canvas& s, Args n, Cmd) { s.button_style_ = n; }},
      {"X", [](Canvas& s, Args n, Cmd) { s.put(n[0], n[1], s.colour_); }},
      {"L", [](Canvas& s, Args n, Cmd) { s.line(n[0], n[1], n[2], n[3]); }},
      {"R", [](Canvas& s, Args n, Cmd) { s.rectangle(n[0], n[1], n[2], n[3]); }},
      {"B", [](Canvas& s, Args n, Cmd) { s.bar(n[0], n[1], n[2], n[3]); }},
      {"p", [](Canvas& s, Args n, Cmd) { s.polygon(n, true, true); }},
      {"P", [](Canvas& s, Args n, Cmd) { s.polygon(n, false, true); }},
      {"l", [](Canvas& s, Args n, Cmd) { s.polygon(n, false, false); }},
      {"F", [](Canvas& s, Args n, Cmd) { s.flood_fill(n[0], n[1], n[2]); }},
      {"o", [](Canvas& s, Args n, Cmd) { s.oval(n[0], n[1], n[2], n[3]); }},
      {"C", [](Canvas& s, Args n, Cmd) { s.arc(n[0], n[1], 0, 360, n[2], aspect_radius(n[2]), false); }},
      {"O", [](Canvas& s, Args n, Cmd) { s.arc(n[0], n[1], n[2], n[3], n[4], n[5], false); }},
      {"V", [](Canvas& s, Args n, Cmd) { s.arc(n[0], n[1], n[2], n[3], n[4], n[5], false); }},
      {"A", [](Canvas& s, Args n, Cmd) { s.arc(n[0], n[1], n[2], n[3], n[4], aspect_radius(n[4]), false); }},
      {"I", [](Canvas& s, Args n, Cmd) { s.arc(n[0], n[1], n[2], n[3], n[4], aspect_radius(n[4]), true); }},
      {"i", [](Canvas& s, Args n, Cmd) { s.arc(n[0], n[1], n[2], n[3], n[4], n[5], true); }},
      {"Z", [](Canvas& s, Args n, Cmd) { s.bezier(n); }},
      {"1C", [](Canvas& s, Args n, Cmd) { s.copy(n[0], n[1], n[2], n[3]); }},
      {"1P", [](Canvas& s, Args n, Cmd) { s.paste(n[0], n[1], n[2]); }},
      {"1G", [](Canvas& s, Args n, Cmd) { s.copy_region(n); }},
      {"1U", [](Canvas& s, Args n, Cmd c) { s.draw_button(n, c.text); }},
      {"@", [](Canvas& s, Args n, Cmd c) { s.text(n[0], n[1], c.text, s.colour_); }},
      {"T", [](Canvas& s, Args, Cmd c) { s.text(s.cursor_x_, s.cursor_y_, c.text, s.colour_); }},
  };
  const auto it = std::find_if(handlers.begin(), handlers.end(),
                               [&](const auto& h) { return h.first == command.code; });
  if (it != handlers.end()) it->second(*this, command.numbers, command);
}

void Canvas::erase_view() { solid(viewport_.x0, viewport_.y0, viewport_.x1, viewport_.y1, 0); }

void Canvas::set_viewport(const std::vector<int>& n) {
  const bool off = n == std::vector<int>{0, 0, 0, 0};
  // A viewport reaching past the screen's edge (which terminals take) is cut at the edge.
  viewport_ = off ? Box{1, 1, 0, 0}
                  : Box{n[0], n[1], std::min(n[2], kScreenWidth - 1), std::min(n[3], kScreenHeight - 1)};
}

void Canvas::set_fill(const std::array<std::uint8_t, 8>& pattern, int colour) {
  fill_pattern_ = pattern;
  fill_colour_ = colour;
}

void Canvas::set_line_style(const std::vector<int>& n) {
  line_pattern_ = n[0] == 4 ? static_cast<unsigned>(n[1]) : kLineStyles[static_cast<std::size_t>(std::min(n[0], 3))];
  thickness_ = n[2];
}

void Canvas::set_font(int font, int size) {
  font_ = font >= 0 && font < static_cast<int>(kFontMetrics.size()) ? font : 0;  // no such font: the default
  font_size_ = std::clamp(size, 1, 10);
}

void Canvas::move_to(int x, int y) {
  cursor_x_ = x;
  cursor_y_ = y;
}

Box Canvas::clipped(int x0, int y0, int x1, int y1) const {
  return {std::max(x0, viewport_.x0), std::max(y0, viewport_.y0), std::min(x1, viewport_.x1),
          std::min(y1, viewport_.y1)};
}

void Canvas::fill_row(int y, int x0, int x1) {
  const std::uint8_t pattern = fill_pattern_[static_cast<std::size_t>(y % 8)];
  std::uint8_t* const row = pixels_.data() + static_cast<std::size_t>(y) * kScreenWidth;
  for (int x = x0; x <= x1; ++x) {
    row[x] = static_cast<std::uint8_t>((pattern >> (7 - x % 8)) & 1 ? fill_colour_ : 0);
  }
}

void Canvas::put(int x, int y, int colour) {
  if (!in_view(x, y)) return;
  auto& p = pixels_[static_cast<std::size_t>(y * kScreenWidth + x)];
  p = static_cast<std::uint8_t>(write_mode_ == 1 ? (p ^ colour) & 15 : colour);
}

void Canvas::fill_put(int x, int y) {
  if (!in_view(x, y)) return;
  const bool on = (fill_pattern_[static_cast<std::size_t>(y % 8)] >> (7 - x % 8)) & 1;
  pixels_[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>(on ? fill_colour_ : 0);
}

void Canvas::line(int x0, int y0, int x1, int y1) {
  if (!spend(line_steps(x0, y0, x1, y1) * static_cast<std::uint64_t>(2 * thickness_ + 1))) return;
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (unsigned step = 0;; ++step) {
    if ((line_pattern_ >> (15 - step % 16)) & 1) {
      for (int t = -(thickness_ / 2); t <= thickness_ / 2; ++t) {
        if (dx >= -dy) put(x0, y0 + t, colour_); else put(x0 + t, y0, colour_);
      }
    }
    if (x0 == x1 && y0 == y1) break;
    const int twice = 2 * error;
    if (twice >= dy) { error += dy; x0 += sx; }
    if (twice <= dx) { error += dx; y0 += sy; }
  }
}

void Canvas::rectangle(int x0, int y0, int x1, int y1) {
  line(x0, y0, x1, y0);
  line(x1, y0, x1, y1);
  line(x1, y1, x0, y1);
  line(x0, y1, x0, y0);
}

void Canvas::polygon(const std::vector<int>& numbers, bool filled, bool closed) {
  const std::size_t count = numbers.empty() ? 0 : static_cast<std::size_t>(numbers[0]);
  if (numbers.size() != 1 + 2 * count || count < 2) return;
  const auto px = [&](std::size_t i) { return numbers[1 + 2 * (i % count)]; };
  const auto py = [&](std::size_t i) { return numbers[2 + 2 * (i % count)]; };
  if (filled) {
    std::vector<double> crossings;
    crossings.reserve(count);
    for (int y = std::max(viewport_.y0, 0); y <= std::min(viewport_.y1, kScreenHeight - 1); ++y) {
      if (!spend(kEdgeCost * count)) return;
      const double scan = y + 0.5;
      crossings.clear();
      for (std::size_t i = 0; i < count; ++i) {
        const double ya = py(i), yb = py(i + 1);
        if ((ya <= scan) == (yb <= scan)) continue;
        crossings.push_back(px(i) + (scan - ya) * (px(i + 1) - px(i)) / (yb - ya));
      }
      std::sort(crossings.begin(), crossings.end());
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const int from = std::max(viewport_.x0, static_cast<int>(std::ceil(crossings[i] - 0.5)));
        const int to = std::min(viewport_.x1, static_cast<int>(std::floor(crossings[i + 1] - 0.5)));
        if (from > to) continue;
        if (!spend(static_cast<std::uint64_t>(to - from + 1))) return;
        fill_row(y, from, to);
      }
    }
  }
  for (std::size_t i = 0; i + (closed ? 0 : 1) < count; ++i) line(px(i), py(i), px(i + 1), py(i + 1));
}

// Only the rows inside the viewport are walked, and of each only the run inside both the ellipse and
// the viewport: a radius may reach far beyond the screen. A pixel is on the outline when one of its four
// neighbours lies outside the ellipse: the ends of its row's run, and where the row above or below is
// shorter.
void Canvas::oval(int cx, int cy, int rx, int ry) {
  const int first = std::max(-ry, viewport_.y0 - cy);
  int above = oval_half_width(first - 1, rx, ry);
  int here = oval_half_width(first, rx, ry);
  for (int dy = first; dy <= std::min(ry, viewport_.y1 - cy); ++dy) {
    const int below = oval_half_width(dy + 1, rx, ry);
    const int from = std::max(-here, viewport_.x0 - cx);
    const int to = std::min(here, viewport_.x1 - cx);
    if (!spend(static_cast<std::uint64_t>(std::max(0, to - from + 1)) + 4)) return;
    const int inner = std::min({here - 1, above, below});  // the run that has no outline pixel
    const int fill_from = std::max(from, -inner);
    const int fill_to = std::min(to, inner);
    for (int dx = from; dx <= to; ++dx) {
      if (dx == fill_from && fill_from <= fill_to) {
        fill_row(cy + dy, cx + fill_from, cx + fill_to);
        dx = fill_to;
        continue;
      }
      put(cx + dx, cy + dy, colour_);
    }
    above = here;
    here = below;
  }
}

// Walks only the viewport's part of the ellipse, as oval() does; each pixel there needs its angle.
void Canvas::fill_pie(int cx, int cy, int start, int sweep, int rx, int ry) {
  for (int dy = std::max(-ry, viewport_.y0 - cy); dy <= std::min(ry, viewport_.y1 - cy); ++dy) {
    const int half = oval_half_width(dy, rx, ry);
    const int from = std::max(-half, viewport_.x0 - cx);
    const int to = std::min(half, viewport_.x1 - cx);
    if (!spend(static_cast<std::uint64_t>(std::max(0, to - from + 1)) * kAngleCost + 4)) return;
    for (int dx = from; dx <= to; ++dx) {
      const double degrees =
          std::atan2(-double(dy) * std::max(rx, 1), double(dx) * std::max(ry, 1)) * 180.0 / std::numbers::pi;
      if (std::fmod(degrees - start + 720.0, 360.0) <= sweep) fill_put(cx + dx, cy + dy);
    }
  }
}

void Canvas::arc(int cx, int cy, int start, int end, int rx, int ry, bool pie) {
  if (start == end) return;
  const int turn = ((end - start) % 360 + 360) % 360;
  const int sweep = turn == 0 ? 360 : turn;
  const auto at = [&](double degrees) {
    const double r = degrees * std::numbers::pi / 180.0;
    return std::pair{cx + static_cast<int>(std::lround(rx * std::cos(r))),
                     cy - static_cast<int>(std::lround(ry * std::sin(r)))};
  };
  if (pie) fill_pie(cx, cy, start, sweep, rx, ry);
  const auto first = at(start);
  auto last = first;
  const int steps = std::max(8, sweep * std::max(rx, ry) / 20);
  for (int i = 1; i <= steps && spend(kArcStepCost); ++i) {
    const auto next = at(start + double(sweep) * i / steps);
    line(last.first, last.second, next.first, next.second);
    last = next;
  }
  if (!pie) return;
  line(cx, cy, first.first, first.second);
  line(cx, cy, last.first, last.second);
}

void Canvas::bezier(const std::vector<int>& n) {
  const int segments = std::max(1, n[8]);
  const auto at = [&](double t, std::size_t axis) {
    const double u = 1 - t;
    return static_cast<int>(std::lround(u * u * u * n[axis] + 3 * u * u * t * n[2 + axis] +
                                        3 * u * t * t * n[4 + axis] + t * t * t * n[6 + axis]));
  };
  for (int i = 0; i < segments && spend(kSegmentCost); ++i) {
    const double t0 = double(i) / segments, t1 = double(i + 1) / segments;
    line(at(t0, 0), at(t0, 1), at(t1, 0), at(t1, 1));
  }
}

// A scanline fill: each run of fillable pixels on a row is filled at once, and only the rows above and
// below it are searched for more, so a fill costs about one look at each pixel it reaches. It fills
// the pixels a four-way walk from the point would reach inside the viewport without meeting the border
// colour; `seen` keeps that walk's rule where the fill pattern itself paints the border colour.
void Canvas::flood_fill(int x, int y, int border) {
  if (pixel(x, y) == border) return;
  const Box area{std::max(viewport_.x0, 0), std::max(viewport_.y0, 0),
                 std::min(viewport_.x1, kScreenWidth - 1), std::min(viewport_.y1, kScreenHeight - 1)};
  if (!area.contains({x, y, x, y})) return;
  // The pixels of this fill carry its mark, so that no fill has to clear a screen of flags first.
  const std::uint32_t mark = new_mark();
  // Plain pointers: the fill looks at each pixel a few times, and indices stay inside the area above.
  std::uint32_t* const seen = marks_.data();
  std::uint8_t* const pixels = pixels_.data();
  const auto at = [](int px, int py) { return static_cast<std::size_t>(py * kScreenWidth + px); };
  const auto open = [&](std::size_t index) { return seen[index] != mark && pixels[index] != border; };
  // A run is queued once from each of its rows' neighbours at most: the queue stays below twice the
  // screen's pixels.
  std::vector<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    const auto [px, py] = todo.back();
    todo.pop_back();
    const std::size_t row = at(0, py);
    if (!open(row + static_cast<std::size_t>(px))) continue;
    int left = px;
    int right = px;
    while (left > area.x0 && open(row + static_cast<std::size_t>(left - 1))) --left;
    while (right < area.x1 && open(row + static_cast<std::size_t>(right + 1))) ++right;
    if (!spend(4 * static_cast<std::uint64_t>(right - left + 1))) return;  // the run, and the rows beside it
    const std::uint8_t pattern = fill_pattern_[static_cast<std::size_t>(py % 8)];  // as fill_put() paints
    for (int fx = left; fx <= right; ++fx) {
      seen[row + static_cast<std::size_t>(fx)] = mark;
      pixels[row + static_cast<std::size_t>(fx)] =
          static_cast<std::uint8_t>((pattern >> (7 - fx % 8)) & 1 ? fill_colour_ : 0);
    }
    for (const int ny : {py - 1, py + 1}) {
      if (ny < area.y0 || ny > area.y1) continue;
      bool in_run = false;  // the pixel left of nx is open: its run is already queued
      for (int nx = left; nx <= right; ++nx) {
        const bool here = open(at(nx, ny));
        if (here && !in_run) todo.emplace_back(nx, ny);
        in_run = here;
      }
    }
  }
}

void Canvas::bar(int x0, int y0, int x1, int y1) {
  const Box box = clipped(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  for (int y = box.y0; y <= box.y1 && box.x0 <= box.x1; ++y) {
    if (!spend(static_cast<std::uint64_t>(box.x1 - box.x0 + 1))) return;
    fill_row(y, box.x0, box.x1);
  }
}

void Canvas::solid(int x0, int y0, int x1, int y1, int colour) {
  const Box box = clipped(x0, y0, x1, y1);
  if (!spend(1)) return;
  for (int y = box.y0; y <= box.y1 && box.x0 <= box.x1; ++y) {
    if (!spend(static_cast<std::uint64_t>(box.x1 - box.x0 + 1))) return;
    const auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
    std::fill(row + box.x0, row + box.x1 + 1, static_cast<std::uint8_t>(colour));
  }
}

void Canvas::copy(int x0, int y0, int x1, int y1) {
  if (x0 > x1 || y0 > y1) return;  // corners the wrong way round: the command is ignored
  // An area reaching past the screen's edge is copied as far as the edge.
  x1 = std::min(x1, kScreenWidth - 1);
  y1 = std::min(y1, kScreenHeight - 1);
  const Box box{x0, y0, x1, y1};
  if (!spend(static_cast<std::uint64_t>(x1 - x0 + 1) * static_cast<std::uint64_t>(y1 - y0 + 1))) return;
  clip_ = area(box);
  clip_width_ = clip_.empty() ? 0 : x1 - x0 + 1;
  clip_height_ = clip_.empty() ? 0 : y1 - y0 + 1;
}

namespace {

// Pastes `count` clipboard pixels onto the screen in one of the five paste modes: copy, XOR, OR, AND
// and NOT.
void paste_row(const std::uint8_t* from, std::uint8_t* to, int count, int mode) {
  const auto each = [&](auto combine) {
    for (int i = 0; i < count; ++i) to[i] = static_cast<std::uint8_t>(combine(from[i], to[i]));
  };
  switch (mode) {
    case 1: return each([](int c, int u) { return u ^ c; });
    case 2: return each([](int c, int u) { return u | c; });
    case 3: return each([](int c, int u) { return u & c; });
    case 4: return each([](int c, int) { return ~c & 15; });
    default: return each([](int c, int) { return c; });
  }
}

}  // namespace

// Only the part inside the viewport is walked: nothing outside it changes.
void Canvas::paste(int x, int y, int mode) {
  if (clip_.empty() || x + clip_width_ > kScreenWidth || y + clip_height_ > kScreenHeight) return;
  const Box box = clipped(x, y, x + clip_width_ - 1, y + clip_height_ - 1);
  for (int py = box.y0; py <= box.y1 && box.x0 <= box.x1; ++py) {
    if (!spend(static_cast<std::uint64_t>(box.x1 - box.x0 + 1))) return;
    const std::uint8_t* from = clip_.data() + static_cast<std::size_t>((py - y) * clip_width_ + (box.x0 - x));
    std::uint8_t* to = pixels_.data() + static_cast<std::size_t>(py * kScreenWidth + box.x0);
    paste_row(from, to, box.x1 - box.x0 + 1, mode);
  }
}

void Canvas::copy_region(const std::vector<int>& n) {
  const int x0 = n[0] / 8 * 8;
  const int x1 = std::min(kScreenWidth - 1, (n[2] + 7) / 8 * 8);
  const int height = n[3] - n[1] + 1;
  if (height <= 0 || n[5] + height > kScreenHeight || n[5] == n[1]) return;
  if (!spend(2 * static_cast<std::uint64_t>(std::max(0, x1 - x0 + 1)) * static_cast<std::uint64_t>(height))) return;
  const auto rows = area({x0, n[1], x1, n[3]});
  const int width = x1 - x0 + 1;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const auto index = static_cast<std::size_t>((n[5] + row) * kScreenWidth + x0 + column);
      pixels_[index] = rows[static_cast<std::size_t>(row * width + column)];
    }
  }
}

int Canvas::text_width(std::string_view s) const {
  const Metric m = kFontMetrics[static_cast<std::size_t>(font_)][static_cast<std::size_t>(font_size_ - 1)];
  const int advance = font_ == 0 ? 8 * font_size_ : std::max(3, (m.base - m.top) * 3 / 4);
  return advance * static_cast<int>(s.size());
}

int Canvas::text_height() const {
  return kFontMetrics[static_cast<std::size_t>(font_)][static_cast<std::size_t>(font_size_ - 1)].base;
}

void Canvas::text(int x, int y, std::string_view s, int colour) {
  const auto font = static_cast<std::size_t>(font_);
  if (font == 0 && fonts_->bitmap) {
    bitmap_text(x, y, s, colour, *fonts_->bitmap);
  } else if (font > 0 && font < fonts_->strokes.size() && fonts_->strokes[font]) {
    stroke_text(x, y, s, colour, *fonts_->strokes[font]);
  } else {
    block_text(x, y, s, colour);
  }
  cursor_x_ = x + text_width(s);
  cursor_y_ = y;
}

// Characters right of the viewport are not walked: each one lies further right than the one before.
void Canvas::block_text(int x, int y, std::string_view s, int colour) {
  const Metric m = kFontMetrics[static_cast<std::size_t>(font_)][static_cast<std::size_t>(font_size_ - 1)];
  const int advance = text_width("x");
  for (const char ch : s) {
    if (x > viewport_.x1) return;
    if (ch != ' ') {
      const bool small = ch >= 'a' && ch <= 'z';
      solid(std::max(0, x + 1), std::max(0, y + (small ? m.bow : m.top)),
            std::min(kScreenWidth - 1, x + std::max(1, advance - 2)),
            std::min(kScreenHeight - 1, y + m.base - 1), colour);
    }
    x += advance;
  }
}

// Characters right of the viewport are not walked, as in block_text().
void Canvas::bitmap_text(int x, int y, std::string_view s, int colour, const BitmapFont& font) {
  const int size = font_size_;
  for (const char ch : s) {
    if (x > viewport_.x1) return;
    const auto& rows = font.glyphs[static_cast<unsigned char>(ch)];
    if (!spend(rows.size() * 8 * static_cast<std::uint64_t>(size * size))) return;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      for (int column = 0; column < 8; ++column) {
        if (((rows[row] >> (7 - column)) & 1) == 0) continue;
        for (int dy = 0; dy < size; ++dy) {
          for (int dx = 0; dx < size; ++dx) put(x + column * size + dx, y + static_cast<int>(row) * size + dy, colour);
        }
      }
    }
    x += 8 * size;
  }
}

namespace {

// The glyph of a byte in a stroke font: printable ASCII, anything else drawn as "?".
const StrokeGlyph& stroke_glyph(const StrokeFont& font, char ch) {
  const auto code = static_cast<unsigned char>(ch);
  return font.glyphs[code >= 32 && code <= 126 ? code - 32 : '?' - 32];
}

// The smallest box around a glyph's points in the font's units; empty (x0 > x1) for a blank.
Box glyph_box(const StrokeGlyph& glyph) {
  Box box{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
          std::numeric_limits<int>::min()};
  for (const auto& stroke : glyph.strokes) {
    for (const auto& [px, py] : stroke) box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
  }
  return box;
}

// Whether two boxes share a pixel.
bool meet(const Box& a, const Box& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

}  // namespace

// Each pixel is drawn once however many strokes cross it, so that XOR mode does not undo where strokes
// meet; the pixels already drawn carry the text's mark.
void Canvas::stroke_line(int x0, int y0, int x1, int y1, int colour, std::uint32_t mark) {
  if (!spend(2 * line_steps(x0, y0, x1, y1))) return;
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    if (in_view(x0, y0)) {
      std::uint32_t& done = marks_[static_cast<std::size_t>(y0 * kScreenWidth + x0)];
      if (done != mark) put(x0, y0, colour);
      done = mark;
    }
    if (x0 == x1 && y0 == y1) return;
    const int twice = 2 * error;
    if (twice >= dy) { error += dy; x0 += sx; }
    if (twice <= dx) { error += dx; y0 += sy; }
  }
}

// A glyph that lies wholly outside the viewport is not walked: a long text costs its visible glyphs.
void Canvas::stroke_text(int x, int y, std::string_view s, int colour, const StrokeFont& font) {
  if (s.empty() || !spend(s.size())) return;
  const Metric m = kFontMetrics[static_cast<std::size_t>(font_)][static_cast<std::size_t>(font_size_ - 1)];
  const double scale = double(m.base - m.top) / std::max(1, font.baseline - font.cap_top);
  double natural = 0;
  for (const char ch : s) {
    const StrokeGlyph& glyph = stroke_glyph(font, ch);
    natural += (glyph.right - glyph.left) * scale;
  }
  const double width = text_width(s);
  // Too wide a text is squeezed into its width; a narrower one shares the room left between its glyphs.
  const double x_scale = natural > width ? scale * width / natural : scale;
  const double spacing = natural > width ? 0.0 : (width - natural) / double(s.size());
  const std::uint32_t mark = new_mark();
  double pen = x + spacing / 2;
  for (const char ch : s) {
    const StrokeGlyph& glyph = stroke_glyph(font, ch);
    const auto place = [&](const std::pair<int, int>& point) {
      return std::pair{static_cast<int>(std::lround(pen + (point.first - glyph.left) * x_scale)),
                       static_cast<int>(std::lround(y + m.top + (point.second - font.cap_top) * scale))};
    };
    if (!spend(8)) return;
    const Box units = glyph_box(glyph);
    const bool blank = units.x0 > units.x1;
    const auto [left, top] = place(blank ? std::pair{0, 0} : std::pair{units.x0, units.y0});
    const auto [right, bottom] = place(blank ? std::pair{0, 0} : std::pair{units.x1, units.y1});
    if (!blank && meet({left, top, right, bottom}, viewport_)) {
      for (const auto& stroke : glyph.strokes) {
        for (std::size_t i = 0; i + 1 < stroke.size(); ++i) {
          const auto [x0, y0] = place(stroke[i]);
          const auto [x1, y1] = place(stroke[i + 1]);
          stroke_line(x0, y0, x1, y1, colour, mark);
        }
        if (stroke.size() == 1) {
          const auto [px, py] = place(stroke[0]);
          stroke_line(px, py, px, py, colour, mark);
        }
      }
    }
    pen += (glyph.right - glyph.left) * x_scale + spacing;
  }
}

void Canvas::bevel(const Box& box, int size, Shades shades) {
  for (int i = 1; i <= size; ++i) {
    const Box b{box.x0 - i, box.y0 - i, box.x1 + i, box.y1 + i};
    solid(b.x0, b.y0, b.x1, b.y0, shades.bright);
    solid(b.x0, b.y0, b.x0, b.y1, shades.bright);
    solid(b.x0, b.y1, b.x1, b.y1, shades.dark);
    solid(b.x1, b.y0, b.x1, b.y1, shades.dark);
    solid(b.x1, b.y0, b.x1, b.y0, shades.corner);
    solid(b.x0, b.y1, b.x0, b.y1, shades.corner);
  }
}

std::optional<Box> Canvas::button_image(const std::vector<int>& n) {
  const auto& style = button_style_;
  const int flags = style[kFlags];
  const bool fixed = style[kWid] > 0 && style[kHgt] > 0;
  Box box{n[0], n[1], fixed ? n[0] + style[kWid] - 1 : n[2], fixed ? n[1] + style[kHgt] - 1 : n[3]};
  if (flags & kClipboardButton) {
    if (clip_.empty()) return std::nullopt;  // a clipboard button without a clipboard is ignored
    box.x1 = n[0] + clip_width_ - 1;
    box.y1 = n[1] + clip_height_ - 1;
    paste(n[0], n[1], 0);
  }
  if (flags & kPlainButton) solid(box.x0, box.y0, box.x1, box.y1, style[kSurface]);
  if (flags & kIconButton) {  // no icon files here: the icon's place is outlined
    const int keep = colour_;
    colour_ = style[kDark];
    rectangle(box.x0, box.y0, box.x1, box.y1);
    colour_ = keep;
  }
  return box;
}

int Canvas::button_effects(const Box& box) {
  auto& style = button_style_;
  const int flags = style[kFlags];
  const Shades raised{style[kBright], style[kDark], style[kCorner]};
  const Shades sunken{style[kDark], style[kBright], style[kCorner]};
  const int grow = (flags & kBevel) ? style[kBevSize] : 0;
  const Box outer{box.x0 - grow, box.y0 - grow, box.x1 + grow, box.y1 + grow};
  if (flags & kBevel) bevel(box, grow, raised);
  if (flags & kSunken) bevel({box.x0 + 2, box.y0 + 2, box.x1 - 2, box.y1 - 2}, 1, sunken);
  const Shades gutter{style[kDark], style[kBright], style[kDark]};
  if (flags & kChisel) bevel({box.x0 + 4, box.y0 + 3, box.x1 - 4, box.y1 - 3}, 1, gutter);
  if (flags & kRecess) {
    bevel(outer, 1, {0, 0, 0});
    bevel({outer.x0 - 1, outer.y0 - 1, outer.x1 + 1, outer.y1 + 1}, 1, sunken);
  }
  if (flags & kAutoStamp) {  // the first button's image becomes the clipboard image of the ones after it
    copy(outer.x0, outer.y0, outer.x1, outer.y1);
    const int dropped = kIconButton | kPlainButton | kChisel | kBevel | kAutoStamp | kSunken;
    style[kFlags] = (flags & ~dropped) | kClipboardButton;
  }
  return grow;
}

void Canvas::button_label(const Box& box, int grow, const std::string& label) {
  const auto& style = button_style_;
  const int w = text_width(label);
  const int h = text_height();
  const int centre_x = (box.x0 + box.x1 - w) / 2;
  const int centre_y = (box.y0 + box.y1 - h) / 2;
  const std::array<std::pair<int, int>, 5> places = {{
      {centre_x, box.y0 - grow - h - 2},  // above
      {box.x0 - grow - w - 4, centre_y},  // left
      {centre_x, centre_y},               // centre
      {box.x1 + grow + 4, centre_y},      // right
      {centre_x, box.y1 + grow + 2},      // beneath
  }};
  const auto [x, y] = places[static_cast<std::size_t>(std::clamp(style[kOrient], 0, 4))];
  if (style[kFlags] & kDropShadow) text(x + 1, y + 1, label, style[kDBack]);
  text(x, y, label, style[kDFore]);
}

void Canvas::draw_button(const std::vector<int>& n, const std::string& button_text) {
  const auto box = button_image(n);
  if (!box) return;
  const int grow = button_effects(*box);
  const auto fields = button_fields(button_text);
  if (fields.size() >= 2 && !fields[1].empty()) button_label(*box, grow, fields[1]);
}

}  // namespace tavolen::rip
