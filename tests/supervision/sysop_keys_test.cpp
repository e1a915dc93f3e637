// The sysop's function keys and a lost carrier, at the menus and in the middle of other output.
#include "supervision/sysop_keys.h"

#include <gtest/gtest.h>

#include <csignal>

#include "door_node.h"

namespace tavolen {
namespace {

using fake::DoorNode;

KeyPress function_key(int number) { return KeyPress{number, {}}; }

// A session that reaches the main menu, where the sysop presses F`key`.
DoorNode sysop_presses_at_menu(int key) {
  DoorNode node;
  node.answers_query();
  // In order, a reaction holds the sent text that triggers it, the caller's reply, the delay in
  // seconds, the sysop's key, whether the carrier drops, and the signal raised, 0 for none.
  node.fake.world.reactions.push_back({fake::menu_end, "", 1, function_key(key), false, 0});
  return node;
}

// Cuts at the first menu end, so anything sent later, further menus included, is part of the
// result.
std::string after_menu(const DoorNode& node) {
  std::size_t menu = node.sent().find(fake::menu_end);
  EXPECT_NE(menu, std::string::npos);
  return node.sent().substr(menu + fake::menu_end.size());
}

TEST(SysopKeys, EachKeyAtTheMenu) {
  const std::string f1_notice = "\r\n\r\n The Sysop is returning you to the BBS\r\n";
  struct Case {
    int key;
    std::string caller_gets;
    int dtr_drops;
  };
  // F1 and F2 end the session in order, with the closing lines and no DTR drop; F3 and F4 hang up
  // on the caller and send no closing lines. In all four cases the port is closed exactly once.
  const Case cases[] = {
      {1, f1_notice + fake::closing_lines, 0},
      {2, fake::closing_lines, 0},
      {3, "", 1},
      {4, line_noise(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    DoorNode node = sysop_presses_at_menu(c.key);
    EXPECT_EQ(node.run(), 0);
    EXPECT_EQ(after_menu(node), c.caller_gets);
    EXPECT_EQ(node.fake.world.dtr_drops, c.dtr_drops);
    EXPECT_EQ(node.fake.world.closes, 1);
  }
}

TEST(SysopKeys, F2GivesTheBytesOfTheCallersQuit) {
  DoorNode quit;
  quit.answers_query();
  quit.on(fake::menu_end, "Q", 1);
  quit.run();
  DoorNode f2 = sysop_presses_at_menu(2);
  f2.run();
  // Compares the whole transmission, so both sessions must also match up to the menu; the key and
  // the "Q" therefore come after the same one second.
  EXPECT_EQ(f2.sent(), quit.sent());
}

TEST(SysopKeys, LineNoiseIsEighteenFixedBytesShownAsGlyphsWithATab) {
  const unsigned char expected[] = {251, 168, 101, 237, 80, 21, 9, 141, 144, 168, 141, 80, 173, 168, 80, 21, 144, 168};
  EXPECT_EQ(line_noise(), std::string(std::begin(expected), std::end(expected)));
  DoorNode node = sysop_presses_at_menu(4);
  node.run();
  // The noise stays on the console line it was written to, its tab moving to column 17.
  const ConsoleModel& model = node.fake.display.last;
  // The noise is looked up on the cursor's row, so this holds only while nothing moves the cursor
  // to another line after it.
  int row = model.cursor_row();
  EXPECT_EQ(model.cell(row, 1).byte, 251);
  EXPECT_EQ(model.cell(row, 6).byte, 21);
  EXPECT_EQ(model.cell(row, 7).byte, ' ');
  // Six glyphs fill columns 1 to 6, the seventh byte is the tab, and the eighth, 141, lands at the
  // next tab stop, column 9.
  EXPECT_EQ(model.cell(row, 9).byte, 141);
}

TEST(SysopKeys, F1DuringTheExpiryNoticeCutsItShort) {
  DoorNode node;
  node.drop_lines[19] = '2';
  node.answers_query();
  // With two minutes allowed, 31 seconds round up to one minute used, which leaves one and starts
  // the expiry notice.
  node.on(fake::menu_end, "Z", 31);
  // F1 arrives as the expiry notice's first blank line goes out.
  node.fake.world.reactions.push_back({"\r\n", "", 0, function_key(1), false, 0});
  node.run();
  // The first CR LF belongs to the expiry notice and the next two to F1's own; the words of the
  // expiry notice are never sent.
  EXPECT_EQ(after_menu(node),
            "\r\n\r\n\r\n The Sysop is returning you to the BBS\r\n" + fake::closing_lines);
}

TEST(SysopKeys, ASecondPressOfTheSameKeyDuringItsNoticeIsHeld) {
  DoorNode node = sysop_presses_at_menu(1);
  node.fake.world.reactions.push_back({"\r\n\r\n The Sysop", "", 0, function_key(1), false, 0});
  node.run();
  // The notice appears once and whole: the second F1 neither restarts it nor cuts it off.
  EXPECT_EQ(after_menu(node), "\r\n\r\n The Sysop is returning you to the BBS\r\n" + fake::closing_lines);
}

TEST(SysopKeys, AnotherKeyDuringANoticeRunsAtTheNextStep) {
  DoorNode node = sysop_presses_at_menu(1);
  node.fake.world.reactions.push_back({"\r\n\r\n", "", 0, function_key(3), false, 0});
  node.run();
  // F3 arrives after the blank lines of F1's notice, so the caller gets neither its words nor the
  // closing lines.
  EXPECT_EQ(after_menu(node), "\r\n\r\n");
  EXPECT_EQ(node.fake.world.dtr_drops, 1);
}

TEST(CarrierLoss, WhileWaitingAtTheMenu) {
  DoorNode node;
  node.answers_query();
  node.fake.world.reactions.push_back({fake::menu_end, "", 5, std::nullopt, true, 0});
  EXPECT_EQ(node.run(), 0);
  EXPECT_EQ(after_menu(node), "");
  EXPECT_EQ(node.console_lines().back(), " Carrier Lost, Returning To BBS.");
  EXPECT_EQ(node.fake.world.closes, 1);
  // The tolerance leaves room for the 0.05 seconds of the query's answer and for an idle wait that
  // sleeps up to a whole second before it looks again.
  EXPECT_NEAR(node.fake.clock.elapsed, 5, 1.01);
  EXPECT_EQ(node.error_log(), "");
}

TEST(CarrierLoss, WhileSendingCutsTheRestShort) {
  DoorNode node;
  node.answers_query();
  node.fake.world.hang_up_after_bytes = 200;
  EXPECT_EQ(node.run(), 0);
  // The cut is exact to the byte: neither the rest of the screen nor any closing lines follow the
  // 200th.
  EXPECT_EQ(node.sent().size(), 200u);
  EXPECT_EQ(node.console_lines().back(), " Carrier Lost, Returning To BBS.");
}

TEST(CarrierLoss, AHangUpSignalIsALostCarrierAndAStopSignalEndsInOrder) {
  DoorNode hang_up;
  hang_up.answers_query();
  hang_up.fake.world.reactions.push_back({fake::menu_end, "", 2, std::nullopt, false, SIGHUP});
  EXPECT_EQ(hang_up.run(), 0);
  EXPECT_EQ(hang_up.console_lines().back(), " Carrier Lost, Returning To BBS.");

  DoorNode stop;
  stop.answers_query();
  stop.fake.world.reactions.push_back({fake::menu_end, "", 2, std::nullopt, false, SIGTERM});
  // A stop signal is reported as 128 plus its number, the shell's convention, whereas a hang-up
  // counts as a normal end with status 0.
  EXPECT_EQ(stop.run(), 128 + SIGTERM);
  EXPECT_EQ(after_menu(stop), "");
  EXPECT_EQ(stop.fake.world.closes, 1);
}

}  // namespace
}  // namespace tavolen
