// The door's own screens look the same whatever screen the caller saw before: a previous screen's line
// style, write mode, fill pattern, text style or colour does not reach their decoration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/rip_canvas.h"
#include "screens/credits_screen.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "fake_fonts.h"

namespace tavolen {
namespace {

using Lines = std::vector<std::string>;

// What a previous screen leaves behind, and whether the door's screens would show it without the state
// they set first (the window reset keeps it).
struct Leftover {
  std::string name;
  std::string line;   // the previous screen's last RIPscrip line
  bool shows_unset;   // true when stripping the door's "|W00|=00000001" lets it through
};

void PrintTo(const Leftover& leftover, std::ostream* os) { *os << leftover.name; }

// A screen of the door as the caller receives it after the chooser's or the menu's "\f" and "!|*".
struct DoorScreen {
  std::string name;
  Lines (*lines)();
};

Lines chooser_screen() {
  ScreenList screens;
  for (int k = 1; k <= ScreenList::count; ++k) screens[k].description = "Screen " + std::to_string(k);
  return chooser_lines(screens);
}

const DoorScreen door_screens[] = {
    {"MainMenu", main_menu_lines}, {"Chooser", chooser_screen}, {"Credits", credits_lines_sent}};

// The screen's pixels when drawn after `before` and the reset that precedes every screen.
std::vector<std::uint8_t> drawn_after(const std::string& before, const Lines& screen) {
  rip::Canvas canvas(test_fonts());
  canvas.run_lines({"!|*", before, "\f", "!|*"});
  canvas.run_lines(screen);
  return canvas.area({0, 0, rip::kScreenWidth - 1, rip::kScreenHeight - 1});
}

// The screen's lines without the drawing state they set at the start.
Lines without_state(Lines lines) {
  const std::string state = "|W00|=00000001";
  for (std::string& line : lines) {
    if (auto at = line.find(state); at != std::string::npos) line.erase(at, state.size());
  }
  return lines;
}

class AfterAScreen : public testing::TestWithParam<Leftover> {};

TEST_P(AfterAScreen, TheDoorsScreensDrawAsOnAFreshScreen) {
  const Leftover& leftover = GetParam();
  for (const DoorScreen& screen : door_screens) {
    SCOPED_TRACE(screen.name);
    const Lines lines = screen.lines();
    ASSERT_NE(without_state(lines), lines) << "the screen sets its drawing state";
    const auto fresh = drawn_after("", lines);
    EXPECT_EQ(drawn_after(leftover.line, lines), fresh);
    if (leftover.shows_unset) {
      EXPECT_NE(drawn_after(leftover.line, without_state(lines)), fresh) << "the leftover must matter";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, AfterAScreen,
    testing::Values(Leftover{"UserLinePatternOfZeros", "!|=04000001", true},
                    Leftover{"DashedThickLine", "!|=02000003", true},
                    Leftover{"XorWriteMode", "!|W01", true},
                    Leftover{"CustomFillPattern", "!|s55AA55AA55AA55AA0E", false},
                    Leftover{"HatchFill", "!|S0B0D", false},
                    Leftover{"VerticalBigFont", "!|Y0A010A00", false},
                    Leftover{"DrawingColour", "!|c0E", false},
                    Leftover{"AllAtOnce", "!|=04000001|W01|s55AA55AA55AA55AA0E|Y0A010A00|c0E", true}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace tavolen
