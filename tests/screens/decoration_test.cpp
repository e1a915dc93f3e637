// The decoration of the three screens and the texts of their labels, checked in the screens they are
// sent in: every line well-formed RIPscrip, the drawing inside the areas each element may use, the
// colours and the clipboard handed over to the fixed lines that follow, and the texts within their rules.

#include "screens/decoration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "pictures/rip_canvas.h"
#include "pictures/rip_checker.h"
#include "rip_coverage.h"
#include "fake_fonts.h"

namespace tavolen {
namespace {

using rip::Box;
using Lines = std::vector<std::string>;

// Appends `more` to `lines`.
void append(Lines& lines, const Lines& more) { lines.insert(lines.end(), more.begin(), more.end()); }

// The main menu's fixed lines after the ten decoration lines, up to the side boxes.
Lines main_menu_after_decoration() {
  return {
      "!|R1E48GY8G|1B00000206JK000F0004040400000404000000|Y04000600",
      "!|1U1Y0CGO1G0000<>The    Korvenda<>|Y0A000400|c00|@6H00RIP|c06|@6J02RIP|c0C",
      "!|@6L04RIP|Y02000400|1UAK1LGY1Q0000<>" + publisher_notice() + "<>",
  };
}

// The main menu's fixed line that begins the first side box.
const std::string kVersionLine = "!|1U1O1J501Q0000<>Version 1.20<>|c00|p051O4G2S4G2S5K1O5K1O5K|S010C";

// The main menu from its form feed on, as the caller receives it.
Lines main_menu_screen() {
  Lines lines = {"\f", "!|1K", "!|*", "!|1K|*|w0J0B1R0F00"};
  append(lines, main_menu_decoration());
  append(lines, main_menu_after_decoration());
  lines.push_back(kVersionLine);
  append(lines, main_menu_side_boxes());
  append(lines, {
                    "!|1B00000207QE020F000F080700020F07000000|1U1Y4W2I5C2B00<>S<>S",
                    "!|1U1Y682I6O2900<>Q<>Q|1U1Y7K2I802A00<>R<>R",
                    "!|1B00000206XS020F000F080700000F07000000|1U3C4WF05C0000<>Show Me Some RIP\\!<>",
                    "!|1U3C68F06O0000<>Quit Back To The BBS\\!<>|1U3C7KF0800000<>RIP By Vorn\\!<>|#|#|#",
                    "",
                    "",
                });
  return lines;
}

// The credits screen's fixed line after the two decoration lines.
const std::string kCreditsTitleLine =
    "!|R1E3S1Y48|RGE0GGY0W|1B00000206JK000F0004040400000404000000|Y02000600"
    "|1U280GG40W0000<>RIP By Vorn\\!<>|Y02000400";

// The box of each credits line as sent.
const std::vector<std::string> kCreditsBoxes = {"1E14GY1C", "1E1GGY1O", "1E1SGY20", "1E2CGY2K",
                                                "1E2OGY2W", "1E30GY38", "1E3CGY3K", "283YG446"};

// The eight label lines that hold the credits texts.
Lines credits_label_lines() {
  Lines lines;
  const auto texts = credits_lines();
  for (std::size_t i = 0; i < texts.size() && i < kCreditsBoxes.size(); ++i) {
    lines.push_back("!|1U" + kCreditsBoxes[i] + "0000<>" + texts[i] + "<>" + (i == 7 ? "|w0000000000|#|#|#" : ""));
  }
  return lines;
}

// The credits screen from its first form feed on, with the Enter prompt.
Lines credits_screen() {
  Lines lines = {"\f", "!|*", "", "\f"};
  append(lines, credits_decoration());
  lines.push_back(kCreditsTitleLine);
  append(lines, credits_label_lines());
  append(lines, {"", "!|1K", "!|1K|1B00000207QA020F000C080400020D04000000|w0000000000|Y00000100",
                 "!|1U058X3C970020<>-=< Enter >=-<>^M|#|#|#"});
  return lines;
}

// The chooser's fixed lines between its decoration and its decorative paste line.
const Lines kChooserTitleLines = {
    "!|1B00000206JK000F0004040400000404000000|c00|Y04000400",
    "!|1U2I0GFU0W0000<>Choose A    Screen To View\\!<>|Y0A000100|@7G00RIP|c06|@7E01R\\",
    "IP",
};

// The chooser's two fixed lines that paste the lower corner squares and build the posts below the panel.
const Lines kChooserPasteLines = {
    "!|c0C|@7C02RIP|1P1O7S000|1PG47S000|1C1O141Y1R0|1P1O8G000|1C1O1K1Y1R0|1P1O94000",
    "!|1P1O9C000|1C1O8G1Y9K0|1P468G000|1PDM8G000|1PG48G000",
};

// The chooser's button lines with a sample description for every entry.
Lines chooser_button_lines() {
  std::vector<std::string> d = {""};
  for (char letter = 'A'; letter <= 'T'; ++letter) d.push_back(std::string("Gallery Screen ") + letter);
  return {
      "!|1B780C0207QE020F000F080700020C08000078|Y00000100|1U1O208W2G1T00<>(A) " + d[1] + "<>A",
      "!|1U1O2K8W2U1U00<>(B) " + d[2] + "<>B|1U1O348W2G1V00<>(C) " + d[3] + "<>C|1U1O3O8W2G1W00<>(D) " + d[4] + "<>D",
      "!|1U1O488W2G1X00<>(E) " + d[5] + "<>E|1U1O4S8W2G1Y00<>(F) " + d[6] + "<>F|1U1O5C8W2G1Z00<>(G) " + d[7] + "<>G",
      "!|1U1O5W8W2G2000<>(H) " + d[8] + "<>H|1U1O6G8W2G2100<>(I) " + d[9] + "<>I|1U1O708W2G2200<>(J) " + d[10] + "<>J",
      "!|1U9G208W2G2300<>(K) " + d[11] + "<>K|1U9G2K8W2U2400<>(L) " + d[12] + "<>L|1U9G348W2G2500<>(M) " + d[13] + "<>M",
      "!|1U9G3O8W2G2600<>(N) " + d[14] + "<>N|1U9G488W2G2700<>(O) " + d[15] + "<>O|1U9G4S8W2G2800<>(P) " + d[16] + "<>P",
      "!|1U9G5C8W2G2900<>(Q) " + d[17] + "<>Q|1U9G5W8W2G2A00<>(R) " + d[18] + "<>R|1U9G6G8W2G2B00<>(S) " + d[19] + "<>S",
      "!|1U9G708W2G2C00<>(T) " + d[20] + "<>T|1U5K7S00002G00<>(X) Exit Back To The BBS<>X",
      "!|w0000000000|#|#|#",
  };
}

// The chooser from its second form feed on.
Lines chooser_screen() {
  Lines lines = {"\f"};
  append(lines, chooser_decoration());
  append(lines, kChooserTitleLines);
  append(lines, kChooserPasteLines);
  append(lines, chooser_button_lines());
  return lines;
}

// The RIPscrip lines of a screen: form feeds and empty lines are no RIPscrip.
Lines rip_lines_of(const Lines& screen) {
  Lines out;
  std::copy_if(screen.begin(), screen.end(), std::back_inserter(out), [](const std::string& l) {
    return !l.empty() && l != "\f";
  });
  return out;
}

// A screen drawn as a terminal would draw it.
rip::Canvas draw(const Lines& screen) {
  rip::Canvas canvas(test_fonts());
  canvas.run_lines(screen);
  return canvas;
}

// ---------------------------------------------------------------------------------------------------------
// Shape of the line groups

// A group of decoration lines with the count, first-line prefix and last-line suffix the screen needs.
struct GroupCase {
  std::string name;          // the group, for the test's name
  Lines (*lines)();          // the function that returns the group
  std::size_t count;         // how many lines the screen sends there
  std::string first_prefix;  // what the first line must begin with
  std::string last_suffix;   // what the last line must end with: the state it leaves for the lines after it
};

// Prints a group case by name in failure messages.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class DecorationGroup : public testing::TestWithParam<GroupCase> {};

TEST_P(DecorationGroup, HasItsLineCountAndItsFixedEnds) {
  const GroupCase& c = GetParam();
  const Lines lines = c.lines();
  ASSERT_EQ(lines.size(), c.count);
  EXPECT_TRUE(lines.front().starts_with(c.first_prefix)) << lines.front();
  EXPECT_TRUE(lines.back().ends_with(c.last_suffix)) << lines.back();
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("!|")) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "lines go out without their CR LF";
  }
}

INSTANTIATE_TEST_SUITE_P(AllGroups, DecorationGroup,
                         testing::Values(GroupCase{"MainMenu", main_menu_decoration, 10, "!|W00|=00000001|a060W",
                                                   "!|c0C|S0100|p04462GE62GE63K463K"},
                                         GroupCase{"SideBoxes", main_menu_side_boxes, 6, "!|", "|Y02000500"},
                                         GroupCase{"Credits", credits_decoration, 2, "!|1K|*|a060W|W00|=00000001",
                                                   "|c0C|R1E0G1Y0W|RGE3SGY48"},
                                         GroupCase{"Chooser", chooser_decoration, 7, "!|1K|*|a060W|W00|=00000001",
                                                   "|1C1O0G280W0|1PG40G000"}),
                         [](const auto& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------------------------
// Well-formed RIPscrip, fixed lines included

// A whole screen as the caller receives it.
struct ScreenCase {
  std::string name;     // the screen, for the test's name
  Lines (*screen)();    // the screen's lines in the order sent
};

// Prints a screen case by name in failure messages.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class WholeScreen : public testing::TestWithParam<ScreenCase> {};

TEST_P(WholeScreen, EveryRipscripLinePassesTheChecker) {
  for (const std::string& error : rip::check_lines(rip_lines_of(GetParam().screen()))) ADD_FAILURE() << error;
}

TEST_P(WholeScreen, EveryPasteFindsTheClipboardFilledAndFitsTheScreen) {
  for (const std::string& error : rip::cover(rip_lines_of(GetParam().screen())).errors) ADD_FAILURE() << error;
}

INSTANTIATE_TEST_SUITE_P(AllScreens, WholeScreen,
                         testing::Values(ScreenCase{"MainMenu", main_menu_screen},
                                         ScreenCase{"Credits", credits_screen},
                                         ScreenCase{"Chooser", chooser_screen}),
                         [](const auto& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------------------------
// The commands each decoration may use, and where it may draw

// The commands the main menu's and the chooser's decoration draw with.
const std::set<std::string> kDrawingCommands = {"a", "c", "S", "p", "o", "L", "R", "1C", "1P"};
// The commands the credits decoration draws with: no ovals and no lines.
const std::set<std::string> kCreditsCommands = {"a", "c", "S", "p", "R", "1C", "1P"};

// A decoration, the commands it may use and the screen areas its elements may cover.
struct AreaCase {
  std::string name;               // the decoration, for the test's name
  Lines lines;                    // its lines
  std::set<std::string> allowed;  // the commands it may draw with
  std::vector<Box> areas;         // the screen areas its elements may cover
  std::size_t reset_commands;    // how many leading commands of the first line clear the screen or set
                                 // the drawing state
  std::size_t closing_commands;  // how many trailing commands of the last line belong to the next item
};

// Prints an area case by name in failure messages.
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

// A post of 11 columns at x from row `top` to row `bottom`.
Box post(int x, int top, int bottom) { return {x, top, x + 10, bottom}; }

// The main menu's element areas: slabs with their bevels, posts and side boxes.
std::vector<Box> main_menu_areas() {
  std::vector<Box> areas = {{30, 0, 610, 80}, {120, 80, 520, 152}, {30, 152, 610, 320},
                            post(60, 64, 152), post(580, 64, 152)};
  for (const int x : {160, 490}) {
    areas.push_back(post(x, 64, 80));
    areas.push_back(post(x, 136, 152));
  }
  for (const int x : {60, 160, 490, 580}) areas.push_back(post(x, 304, 349));
  return areas;
}

// The main menu's side-box areas, one pair per command row.
std::vector<Box> side_box_areas() {
  std::vector<Box> areas;
  for (const int y : {160, 208, 256}) {
    areas.push_back({60, y, 100, y + 40});
    areas.push_back({560, y, 600, y + 40});
  }
  return areas;
}

// The chooser's element areas: header band, panel with their bevels, posts between and below them.
std::vector<Box> chooser_areas() {
  std::vector<Box> areas = {{30, 8, 610, 56}, {30, 64, 610, 320}};
  for (const int x : {60, 150, 490, 580}) {
    areas.push_back(post(x, 40, 64));
    areas.push_back(post(x, 304, 349));
  }
  return areas;
}

// The chooser's decoration with the decorative fixed lines that paste after it.
Lines chooser_decoration_with_pastes() {
  Lines lines = chooser_decoration();
  append(lines, kChooserPasteLines);
  return lines;
}

// The side boxes with the fixed line that begins the first of them.
Lines side_boxes_with_version_line() {
  Lines lines = {kVersionLine};
  append(lines, main_menu_side_boxes());
  return lines;
}

// Every area case.
std::vector<AreaCase> area_cases() {
  return {
      {"MainMenu", main_menu_decoration(), kDrawingCommands, main_menu_areas(), 2, 0},
      {"SideBoxes", main_menu_side_boxes(), kDrawingCommands, side_box_areas(), 0, 1},  // the font command
      {"Credits", credits_decoration(), kCreditsCommands, {{20, 8, 620, 176}}, 5, 0},
      {"Chooser", chooser_decoration(), kDrawingCommands, chooser_areas(), 5, 0},
  };
}

class DecorationArea : public testing::TestWithParam<AreaCase> {};

TEST_P(DecorationArea, UsesOnlyTheDecorationCommands) {
  const AreaCase& c = GetParam();
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    const auto commands = rip::parse_line(c.lines[i]).commands;
    const std::size_t end = commands.size() - (i + 1 == c.lines.size() ? c.closing_commands : 0);
    for (std::size_t k = i == 0 ? c.reset_commands : 0; k < end; ++k) {
      EXPECT_TRUE(c.allowed.contains(commands[k].code)) << "line " << i + 1 << " uses |" << commands[k].code;
    }
  }
}

TEST_P(DecorationArea, DrawsOnlyInsideTheAreasOfItsElements) {
  const AreaCase& c = GetParam();
  const auto coverage = rip::cover(c.lines);
  EXPECT_TRUE(coverage.errors.empty()) << coverage.errors.front();
  for (const rip::Mark& mark : coverage.marks) {
    if (mark.code == "*") continue;  // the reset at the start clears the screen
    const bool inside = std::any_of(c.areas.begin(), c.areas.end(), [&](const Box& a) { return a.contains(mark.box); });
    EXPECT_TRUE(inside) << "line " << mark.line << ": |" << mark.code << " covers " << mark.box.x0 << ","
                        << mark.box.y0 << " to " << mark.box.x1 << "," << mark.box.y1;
  }
}

INSTANTIATE_TEST_SUITE_P(AllDecorations, DecorationArea, testing::ValuesIn(area_cases()),
                         [](const auto& test) { return test.param.name; });

TEST(DecorationAreaWithFixedLines, TheSideBoxesAndTheFirstBoxesSquareStayInTheBoxes) {
  const auto coverage = rip::cover(side_boxes_with_version_line());
  const auto areas = side_box_areas();
  ASSERT_TRUE(coverage.errors.empty()) << coverage.errors.front();
  for (const rip::Mark& mark : coverage.marks) {
    EXPECT_TRUE(std::any_of(areas.begin(), areas.end(), [&](const Box& a) { return a.contains(mark.box); }))
        << "line " << mark.line << ": |" << mark.code;
  }
}

TEST(DecorationAreaWithFixedLines, TheChoosersOwnPastesStayInsideItsElementsToo) {
  const auto coverage = rip::cover(chooser_decoration_with_pastes());
  const auto areas = chooser_areas();
  ASSERT_TRUE(coverage.errors.empty()) << coverage.errors.front();
  for (const rip::Mark& mark : coverage.marks) {
    if (mark.code == "*") continue;
    EXPECT_TRUE(std::any_of(areas.begin(), areas.end(), [&](const Box& a) { return a.contains(mark.box); }))
        << "line " << mark.line << ": |" << mark.code;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The look, pixel by pixel, in the screens as sent

// Colour numbers as the screens use them.
enum : int { kBlack = 0, kRed = 4, kBrown = 6, kLightGrey = 7, kDarkGrey = 8, kLightRed = 12, kWhite = 15 };

// A pixel and the colour number it must have, with what it shows.
struct Spot {
  int x;             // column
  int y;             // row
  int colour;        // the colour number it must have
  const char* what;  // the element it belongs to
};

// Checks every spot on the drawn screen.
void expect_spots(const rip::Canvas& canvas, const std::vector<Spot>& spots) {
  for (const Spot& s : spots) {
    EXPECT_EQ(canvas.pixel(s.x, s.y), s.colour) << s.what << " at " << s.x << "," << s.y;
  }
}

TEST(MainMenuLook, SlabsHaveRedFacesLightRedBevelsLeftAndBrownBevelsBelow) {
  expect_spots(draw(main_menu_screen()), {
                                             {56, 30, kRed, "header face"},
                                             {40, 40, kLightRed, "header left bevel"},
                                             {300, 72, kBrown, "header bottom bevel"},
                                             {145, 100, kRed, "title plate face"},
                                             {130, 120, kLightRed, "title plate left bevel"},
                                             {300, 144, kBrown, "title plate bottom bevel"},
                                             {300, 108, kBlack, "title plate's inner plate"},
                                             {150, 108, kLightRed, "inner plate outline"},
                                             {110, 200, kRed, "main panel face"},
                                             {40, 250, kLightRed, "main panel left bevel"},
                                             {300, 312, kBrown, "main panel bottom bevel"},
                                             {300, 152, kLightRed, "main panel outline, top"},
                                             {300, 304, kLightRed, "main panel outline, bottom"},
                                             {610, 250, kLightRed, "main panel outline, right"},
                                             {300, 0, kLightRed, "header outline, top"},
                                         });
}

TEST(MainMenuLook, BrownIsTheDeepRedOfPaletteValue32) {
  EXPECT_EQ(draw(main_menu_screen()).rgb(300, 72), (std::array<std::uint8_t, 3>{0x55, 0x00, 0x00}));
}

TEST(MainMenuLook, PostsHaveBlackHeadsAndBarsShadedFromWhiteToDarkGrey) {
  std::vector<Spot> spots;
  const auto add_post = [&](int x, int head_y, int bar_y) {
    spots.push_back({x + 5, head_y, kBlack, "post head"});
    spots.push_back({x + 4, bar_y, kWhite, "post centre"});
    spots.push_back({x + 1, bar_y, kLightGrey, "post side"});
    spots.push_back({x + 10, bar_y, kDarkGrey, "post edge"});
  };
  for (const int x : {60, 580}) add_post(x, 67, 120);              // header band to main panel
  for (const int x : {160, 490}) add_post(x, 67, 76);              // title plate, upper corners
  for (const int x : {160, 490}) add_post(x, 139, 148);            // title plate, lower corners
  for (const int x : {60, 160, 490, 580}) add_post(x, 307, 340);   // below the main panel
  expect_spots(draw(main_menu_screen()), spots);
}

TEST(MainMenuLook, EverySideBoxIsABlackSquareWithLightRedAndBrownWedgesAndAPost) {
  std::vector<Spot> spots;
  for (const int y : {160, 208, 256}) {
    for (const int x : {60, 560}) {
      spots.push_back({x + 35, y + 5, kBlack, "side box face"});
      spots.push_back({x + 1, y + 30, kLightRed, "side box left wedge"});
      spots.push_back({x + 20, y + 38, kBrown, "side box bottom wedge"});
    }
    spots.push_back({79, y + 8, kWhite, "left box post"});
    spots.push_back({579, y + 25, kWhite, "right box post"});
  }
  expect_spots(draw(main_menu_screen()), spots);
}

TEST(MainMenuLook, TheFixedLinesThatFollowFindLightRedAndABlackFill) {
  Lines lines = {"!|1K|*|w0J0B1R0F00"};
  append(lines, main_menu_decoration());
  lines.push_back("!|R1E48GY8G");
  lines.push_back("!|p051O4G2S4G2S5K1O5K1O5K");  // the first side box's square, as the version line draws it
  expect_spots(draw(lines), {{300, 152, kLightRed, "main panel outline"}, {80, 180, kBlack, "side box square"}});
}

TEST(CreditsLook, ThePanelAndItsFourOutlinedCornerSquares) {
  std::vector<Spot> spots = {
      {300, 12, kRed, "panel face"},
      {30, 100, kLightRed, "panel left bevel"},
      {300, 168, kBrown, "panel bottom bevel"},
      {300, 8, kLightRed, "panel outline"},
  };
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{50, 16}, {590, 16}, {50, 136}, {590, 136}}) {
    spots.push_back({x + 4, y + 4, kLightRed, "light-red triangle"});
    spots.push_back({x + 16, y + 12, kBrown, "brown triangle"});
    spots.push_back({x + 10, y, kLightRed, "square outline, top"});
    spots.push_back({x + 20, y + 8, kLightRed, "square outline, right"});
    spots.push_back({x + 10, y + 16, kLightRed, "square outline, bottom"});
  }
  expect_spots(draw(credits_screen()), spots);
}

TEST(ChooserLook, TheHeaderBandAndThePanelAreRaisedSlabs) {
  expect_spots(draw(chooser_screen()), {
                                           {56, 30, kRed, "header face"},
                                           {40, 30, kLightRed, "header left bevel"},
                                           {300, 50, kBrown, "header bottom bevel"},
                                           {55, 200, kRed, "panel face"},
                                           {40, 200, kLightRed, "panel left bevel"},
                                           {300, 312, kBrown, "panel bottom bevel"},
                                       });
}

TEST(ChooserLook, TheClipboardHoldsTheCornerSquareWhenTheFixedPastesBegin) {
  Lines lines = chooser_decoration();
  append(lines, kChooserTitleLines);
  const rip::Canvas canvas = draw(lines);
  ASSERT_EQ(canvas.clipboard_width(), 21);
  ASSERT_EQ(canvas.clipboard_height(), 17);
  EXPECT_EQ(canvas.clipboard(), canvas.area({60, 16, 80, 32}));
}

TEST(ChooserLook, AllFourCornerSquaresLookAlike) {
  const rip::Canvas canvas = draw(chooser_screen());
  const auto first = canvas.area({60, 16, 80, 32});
  EXPECT_EQ(canvas.pixel(62, 18), kLightRed);
  EXPECT_EQ(canvas.pixel(78, 31), kBrown);
  EXPECT_EQ(canvas.pixel(69, 25), kWhite) << "the square's short post";
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{580, 16}, {60, 280}, {580, 280}}) {
    EXPECT_EQ(canvas.area({x, y, x + 20, y + 16}), first) << "corner square at " << x << "," << y;
  }
}

TEST(ChooserLook, TheFourUpperPostsAreCopiesOfTheFirst) {
  const rip::Canvas canvas = draw(chooser_decoration());  // before the title label draws its shadow on them
  const auto first = canvas.area({60, 40, 70, 63});
  EXPECT_EQ(canvas.pixel(65, 43), kBlack) << "the upper post's head";
  EXPECT_EQ(canvas.pixel(64, 55), kWhite) << "the upper post's bar";
  for (const int x : {150, 490, 580}) EXPECT_EQ(canvas.area({x, 40, x + 10, 63}), first) << "upper post at " << x;
}

TEST(ChooserLook, ThePostsBelowThePanelAreWholePostsBuiltFromTheUpperOne) {
  const rip::Canvas canvas = draw(chooser_screen());
  const auto lower = canvas.area({60, 304, 70, 344});
  for (const int x : {150, 490, 580}) EXPECT_EQ(canvas.area({x, 304, x + 10, 344}), lower) << "lower post at " << x;
  EXPECT_EQ(canvas.area({60, 304, 70, 327}), canvas.area({60, 40, 70, 63}))
      << "the lower post begins as a copy of the upper one";
  const auto bar = canvas.area({60, 305, 70, 343});
  const std::set<int> post_colours = {kBlack, kLightGrey, kDarkGrey, kWhite};
  EXPECT_TRUE(std::all_of(bar.begin(), bar.end(), [&](int c) { return post_colours.contains(c); }))
      << "the copied rows hold nothing but the post, so the copies look alike over any background";
}

// ---------------------------------------------------------------------------------------------------------
// The texts

// Whether every "!" in `text` is written "\!".
bool every_bang_escaped(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '!') {
      return false;
    }
  }
  return true;
}

TEST(Texts, ThePublisherNoticeIsOnePlainLabelText) {
  const std::string notice = publisher_notice();
  EXPECT_FALSE(notice.empty());
  EXPECT_LE(notice.size(), 77u);
  EXPECT_TRUE(every_bang_escaped(notice));
  EXPECT_EQ(notice.find("<>"), std::string::npos);
  for (const std::string& error : rip::check_line(main_menu_after_decoration().back())) ADD_FAILURE() << error;
}

TEST(Texts, ThePublisherNoticeFitsItsLabelBoxInItsFont) {
  // The notice's label spans 380,57 to 610,62 and is drawn in font 2 at size 4, about 5.7 pixels a
  // character in the RIPscrip terminals; a character's room is kept free on each side for their
  // differences.
  constexpr double pixels_per_character = 5.7;
  constexpr double box_width = 610 - 380 + 1;
  const double width = static_cast<double>(publisher_notice().size()) * pixels_per_character;
  EXPECT_LE(width, box_width - 2 * pixels_per_character) << publisher_notice();
  EXPECT_NE(publisher_notice().find("Pellarin Doorworks"), std::string::npos);
}

TEST(Texts, EightCreditsTextsWithinTheirLengthAndEscaped) {
  const auto texts = credits_lines();
  ASSERT_EQ(texts.size(), 8u);
  for (const std::string& text : texts) {
    EXPECT_FALSE(text.empty());
    EXPECT_LE(text.size(), 77u) << text;
    EXPECT_TRUE(every_bang_escaped(text)) << text;
    EXPECT_EQ(text.find("<>"), std::string::npos) << text;
  }
  for (const std::string& error : rip::check_lines(credits_label_lines())) ADD_FAILURE() << error;
}

TEST(Texts, TheCreditsNameTheArtistOfTheMenusRipByVornRow) {
  const auto texts = credits_lines();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.front().find("Vorn"), std::string::npos) << "the first line says who drew the graphics";
}

TEST(Texts, EscapedBangsAreCheckedAsTheTerminalReadsThem) {
  EXPECT_TRUE(every_bang_escaped("Hello\\!"));
  EXPECT_FALSE(every_bang_escaped("Hello!"));
  EXPECT_FALSE(every_bang_escaped("Hello\\\\!"));
}

}  // namespace
}  // namespace tavolen
