#include "screens/decoration.h"

#include <array>
#include <initializer_list>

namespace tavolen {
namespace {

// The colour numbers the decoration paints with (palette entry 6 is set to a deep red-brown).
enum Colour : int {
  kBlack = 0,
  kRed = 4,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightRed = 12,
  kWhite = 15,
};

// A pixel of the 640 by 350 screen.
struct Point {
  int x;  // column, 0 at the left
  int y;  // row, 0 at the top
};

// The face of a raised slab: its upper-left and lower-right corners.
struct Face {
  int x0;  // left column
  int y0;  // top row
  int x1;  // right column
  int y1;  // bottom row
};

// How far a slab's bevels reach to the left of its face.
constexpr int kBevelLeft = 20;
// How far a slab's bevels reach below its face.
constexpr int kBevelDown = 16;
// How far a side box's bevel wedges reach inside the box.
constexpr int kWedge = 4;
// A corner square's width less one: it spans x..x+20.
constexpr int kSquareWide = 20;
// A corner square's height less one: it spans y..y+16.
constexpr int kSquareHigh = 16;
// The colours of a post's bar, column by column from the left: white in the middle, shaded to the edges.
constexpr std::array<int, 11> kPostShading = {kDarkGrey, kLightGrey, kLightGrey, kWhite,     kWhite,   kWhite,
                                              kWhite,    kLightGrey, kLightGrey, kDarkGrey, kDarkGrey};
// A post's width less one: a post at x spans x..x+10.
constexpr int kPostWide = static_cast<int>(kPostShading.size()) - 1;

// `value` as a MegaNum of `width` base-36 digits.
std::string meganum(int value, int width = 2) {
  std::string digits(static_cast<std::size_t>(width), '0');
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, value /= 36) {
    const int digit = value % 36;
    *it = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  }
  return digits;
}

// A point as two MegaNums.
std::string at(Point p) { return meganum(p.x) + meganum(p.y); }

// Sets the drawing colour, which outlines everything drawn after it.
std::string colour(int c) { return "|c" + meganum(c); }

// Sets a solid fill in colour `c`.
std::string solid_fill(int c) { return "|S01" + meganum(c); }

// A filled polygon through `points`.
std::string polygon(std::initializer_list<Point> points) {
  std::string out = "|p" + meganum(static_cast<int>(points.size()));
  for (const Point p : points) out += at(p);
  return out;
}

// A filled oval of centre `c` and radii `rx`, `ry`.
std::string oval(Point c, int rx, int ry) { return "|o" + at(c) + meganum(rx) + meganum(ry); }

// A line from `a` to `b`.
std::string line(Point a, Point b) { return "|L" + at(a) + at(b); }

// A rectangle's outline from `a` to `b`.
std::string rectangle(Point a, Point b) { return "|R" + at(a) + at(b); }

// Copies the screen area from `a` to `b` to the clipboard.
std::string copy(Point a, Point b) { return "|1C" + at(a) + at(b) + "0"; }

// Pastes the clipboard with its upper-left corner at `p`, replacing what is there.
std::string paste(Point p) { return "|1P" + at(p) + "000"; }

// Pastes the clipboard at each of `points` in turn.
std::string paste_all(std::initializer_list<Point> points) {
  std::string out;
  for (const Point p : points) out += paste(p);
  return out;
}

// A raised slab: a red face with a light-red bevel on its left and a brown one below, all outlined in
// light red. The drawing colour stays light red.
std::string slab(Face f) {
  const int left = f.x0 - kBevelLeft;
  return colour(kLightRed) + solid_fill(kRed) + polygon({{f.x0, f.y0}, {f.x1, f.y0}, {f.x1, f.y1}, {f.x0, f.y1}}) +
         solid_fill(kLightRed) +
         polygon({{f.x0, f.y0}, {left, f.y0 + kBevelDown}, {left, f.y1 + kBevelDown}, {f.x0, f.y1}}) +
         solid_fill(kBrown) +
         polygon({{f.x0, f.y1}, {left, f.y1 + kBevelDown}, {f.x1 - kBevelLeft, f.y1 + kBevelDown}, {f.x1, f.y1}});
}

// The columns of a post's bar at x..x+10 from row `top` to row `bottom`, changing colour only where the
// shading changes.
std::string post_bar(int x, int top, int bottom) {
  std::string out;
  int current = -1;
  for (std::size_t i = 0; i < kPostShading.size(); ++i) {
    if (kPostShading[i] != current) out += colour(current = kPostShading[i]);
    const int column = x + static_cast<int>(i);
    out += line({column, top}, {column, bottom});
  }
  return out;
}

// A post's black oval head with a dark-grey rim on the top rows of its bar; leaves the fill black.
std::string post_head(int x, int top) {
  return colour(kDarkGrey) + solid_fill(kBlack) + oval({x + kPostWide / 2, top + 2}, kPostWide / 2, 2);
}

// A corner square at `p`: a light-red triangle above its diagonal and a brown one below it.
std::string corner_square(Point p) {
  const Point right_top{p.x + kSquareWide, p.y};
  const Point left_bottom{p.x, p.y + kSquareHigh};
  return colour(kLightRed) + solid_fill(kLightRed) + polygon({p, right_top, left_bottom}) + colour(kBrown) +
         solid_fill(kBrown) + polygon({right_top, {p.x + kSquareWide, p.y + kSquareHigh}, left_bottom});
}

// The bevel wedges of a side box whose square spans x..x+40 and y..y+40: light red on the left, brown
// at the bottom, leaving a black face above and to the right of them.
std::string side_box_wedges(Point p) {
  const int right = p.x + 40;
  const int bottom = p.y + 40;
  const Point face_corner{p.x + kWedge, bottom - kWedge};
  return solid_fill(kLightRed) + polygon({{p.x + kWedge, p.y}, {p.x, p.y + kWedge}, {p.x, bottom}, face_corner}) +
         solid_fill(kBrown) + polygon({face_corner, {p.x, bottom}, {right - kWedge, bottom}, {right, bottom - kWedge}});
}

// A side box's short post from row `top` to row `bottom` of the box (counted from its top edge),
// centred in its face.
std::string side_box_post(Point p, int top, int bottom) {
  const int x = p.x + 15;
  return post_bar(x, p.y + top, p.y + bottom) + post_head(x, p.y + top);
}

// What a screen sent before may have left behind and "|*" does not reset: the write mode (copy, not XOR)
// and the line style (solid, one pixel), which every outline and post bar depends on. Colours, fills and
// fonts need no reset here: the decoration and the fixed lines set them before each use.
std::string drawing_state() { return "|W00|=00000001"; }

// One RIPscrip line: the "!" that starts it, then each group of commands appended in turn. Appending
// also keeps GCC 12 quiet: a literal put in front of a finished string makes it warn of an overlapping
// copy that cannot happen.
template <typename... Commands>
std::string rip_line(const Commands&... commands) {
  std::string line = "!";
  (line += ... += commands);
  return line;
}

// The face of the main menu's header band, which holds the title.
constexpr Face kMenuHeader{50, 0, 610, 64};
// The face of the main menu's title plate, around the text window.
constexpr Face kMenuPlate{140, 80, 520, 136};
// The face of the main menu's panel, behind the three command rows.
constexpr Face kMenuPanel{50, 152, 610, 304};
// The title plate's black inner plate, behind the text window.
constexpr Face kMenuInnerPlate{150, 88, 510, 128};
// The upper-left corner of the main menu's left side box in the first command row.
constexpr Point kLeftBox{60, 160};
// The upper-left corner of the main menu's right side box in the first command row.
constexpr Point kRightBox{560, 160};
// How far apart the command rows are.
constexpr int kRowStep = 48;

// The face of the credits panel.
constexpr Face kCreditsPanel{40, 8, 620, 160};
// The face of the chooser's header band, which holds the title.
constexpr Face kChooserHeader{50, 8, 610, 40};
// The face of the chooser's panel, behind the buttons.
constexpr Face kChooserPanel{50, 64, 610, 304};

}  // namespace

std::vector<std::string> main_menu_decoration() {
  const Face& p = kMenuInnerPlate;
  return {
      rip_line(drawing_state(), "|a060W", slab(kMenuHeader)),
      rip_line(slab(kMenuPlate)),
      rip_line(slab(kMenuPanel)),
      rip_line(post_bar(60, 65, 151)),
      rip_line(post_head(60, 65)),
      rip_line(copy({60, 64}, {70, 151}), paste({580, 64})),
      rip_line(copy({60, 64}, {70, 79}), paste_all({{160, 64}, {490, 64}})),
      rip_line(paste_all({{160, 136}, {490, 136}})),
      rip_line(copy({60, 64}, {70, 109}), paste_all({{60, 304}, {160, 304}, {490, 304}, {580, 304}})),
      rip_line(colour(kLightRed), solid_fill(kBlack),
               polygon({{p.x0, p.y0}, {p.x1, p.y0}, {p.x1, p.y1}, {p.x0, p.y1}})),
  };
}

std::vector<std::string> main_menu_side_boxes() {
  const Point r = kRightBox;
  const auto row_copies = [](Point box) {
    return copy(box, {box.x + 40, box.y + 40}) +
           paste_all({{box.x, box.y + kRowStep}, {box.x, box.y + 2 * kRowStep}});
  };
  return {
      rip_line(side_box_wedges(kLeftBox)),
      rip_line(side_box_post(kLeftBox, 1, 13)),  // above the command button
      rip_line(row_copies(kLeftBox)),
      rip_line(colour(kBlack), solid_fill(kBlack), polygon({r, {r.x + 40, r.y}, {r.x + 40, r.y + 40}, {r.x, r.y + 40}}),
               side_box_wedges(r)),
      rip_line(side_box_post(r, 14, 35)),  // standing on the bottom wedge
      rip_line(row_copies(r), "|Y02000500"),
  };
}

std::string publisher_notice() { return "Pellarin Doorworks, Vestria"; }

std::vector<std::string> credits_decoration() {
  return {
      rip_line("|1K|*|a060W", drawing_state(), slab(kCreditsPanel)),
      rip_line(corner_square({50, 16}), copy({50, 16}, {70, 32}), paste_all({{590, 16}, {50, 136}, {590, 136}}),
               colour(kLightRed), rectangle({50, 16}, {70, 32}), rectangle({590, 136}, {610, 152})),
  };
}

std::vector<std::string> credits_lines() {
  return {
      "Every screen of The Korvenda was drawn by Vorn, a RIPscrip artist from",
      "the hill town of Essavel. Each panel, post and bevel was set down by hand,",
      "one command at a time, to make this gallery door look its best\\!",
      "Vorn takes on RIPscrip work for sysops: menus, log-on screens and doors.",
      "Leave Vorn a message on The Tin Heron BBS in Essavel, Vestria, or write",
      "to Vorn at Post Box 118, Marrow Lane, Essavel, Vestria. Quotes are free,",
      "and most menu sets are ready to hang on your board within two weeks.",
      "See more of Vorn's work in this gallery: pick Show Me Some RIP\\!",
  };
}

std::vector<std::string> chooser_decoration() {
  return {
      rip_line("|1K|*|a060W", drawing_state(), slab(kChooserHeader)),
      rip_line(slab(kChooserPanel)),
      rip_line(post_bar(60, 41, 63)),
      rip_line(post_head(60, 41), copy({60, 40}, {70, 63}), paste_all({{150, 40}, {490, 40}, {580, 40}})),
      rip_line(corner_square({60, 16})),
      rip_line(post_bar(65, 18, 30), post_head(65, 18)),
      rip_line(copy({60, 16}, {80, 32}), paste({580, 16})),
  };
}

}  // namespace tavolen
