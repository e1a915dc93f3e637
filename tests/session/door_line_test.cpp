// The door's sends over a line that gathers, holds bytes back or stops taking them, in the fake world.
#include <gtest/gtest.h>

#include <algorithm>

#include "door_node.h"
#include "platform/serial_link.h"
#include "session/door.h"

namespace tavolen::fake {
namespace {

TEST(DoorLine, GatheringSendsChangesNoByteOfASession) {
  std::string sessions[2];
  for (int gathered = 0; gathered < 2; ++gathered) {
    DoorNode node;
    node.fake.world.line_options.gather_bytes = gathered ? 16384 : 0;
    node.tours_every_screen();
    EXPECT_EQ(node.run(), 0);
    sessions[gathered] = node.sent();
  }
  EXPECT_NE(sessions[0].find(closing_lines), std::string::npos);
  EXPECT_EQ(sessions[1], sessions[0]);
}

TEST(DoorLine, ALineThatTakesNoByteForItsStallTimeIsALostCarrier) {
  DoorNode node;
  node.answers_query();
  node.fake.world.room = 1000;  // the caller's side stops reading in the main menu
  node.fake.world.line_options.stall_seconds = 60;
  EXPECT_EQ(node.run(), 0);
  EXPECT_EQ(node.sent().size(), 1000u);
  EXPECT_EQ(node.console_lines().back(), " Carrier Lost, Returning To BBS.");
  EXPECT_NEAR(node.fake.clock.elapsed, 60, 0.5);
  EXPECT_EQ(node.fake.world.closes, 1);
}

TEST(DoorLine, WhileTheLineHoldsASendBackTheSysopKeysStillAct) {
  DoorNode node;
  node.answers_query();
  node.fake.world.room = 1000;
  node.fake.world.line_options.stall_seconds = 60;
  node.fake.world.sysop_presses(KeyPress{3, {}}, 5);  // F3: hang up
  EXPECT_EQ(node.run(), 0);
  EXPECT_EQ(node.fake.world.dtr_drops, 1);
  EXPECT_NEAR(node.fake.clock.elapsed, 5, 0.5);
  EXPECT_EQ(node.sent().size(), 1000u);
}

}  // namespace
}  // namespace tavolen::fake

namespace tavolen::fake {
namespace {

// Two floods of keys the main menu ignores, each far over the bound at once, then Q: the console says
// once that input was dropped, the caller gets every byte of the session without the floods, and the
// session ends as usual.
TEST(DoorLine, AFloodOfCallerInputIsDroppedAndNotedOnce) {
  std::string sessions[2];
  for (int flooded = 0; flooded < 2; ++flooded) {
    DoorNode node;
    node.answers_query();
    if (flooded) {
      node.on(menu_end, std::string(3 * caller_read_bound, 'z'), 0.5);
      node.on("", std::string(2 * caller_read_bound, 'z'), 1);
      node.on("", "Q", 2);
    } else {
      node.on(menu_end, "Q", 3.5);
    }
    EXPECT_EQ(node.run(), 0);
    sessions[flooded] = node.sent();
    const std::vector<std::string> lines = node.console_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), input_dropped_line()), flooded) << flooded;
  }
  EXPECT_EQ(input_dropped_line(), "Caller input over 4096 bytes at once dropped.");
  EXPECT_TRUE(sessions[0].ends_with(closing_lines));
  EXPECT_EQ(sessions[1], sessions[0]);
}

}  // namespace
}  // namespace tavolen::fake
