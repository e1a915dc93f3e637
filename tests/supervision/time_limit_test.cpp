// The time limit, the status lines and the key wait, driven through whole sessions with a clock that jumps.
#include "supervision/time_limit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "door_node.h"
#include "supervision/command_input.h"
#include "supervision/sysop_keys.h"

namespace tavolen {
namespace {

using fake::DoorNode;

std::string row_text(const ConsoleModel& model, int row) {
  auto bytes = model.row_bytes(row);
  return std::string(bytes.begin(), bytes.end());
}

// A caller at the main menu who presses `key` after `seconds`.
DoorNode caller_at_menu(const std::string& key, double seconds) {
  DoorNode node;
  node.answers_query();
  node.on(fake::menu_end, key, seconds);
  return node;
}

TEST(ClockText, TwelveHourClockWithALeadingBlank) {
  struct Case {
    const char* time;
    const char* text;
  };
  const Case cases[] = {{"00:15:00", " 12:15 a.m."}, {"09:05:59", " 9:05 a.m."}, {"11:59:00", " 11:59 a.m."},
                        {"12:00:00", " 12:00 p.m."}, {"13:05:00", " 1:05 p.m."}, {"23:59:59", " 11:59 p.m."}};
  for (const Case& c : cases) EXPECT_EQ(clock_text_for(c.time), c.text);
}

TEST(TimeLimit, MinutesUsedRoundHalvesToEven) {
  struct Case {
    double seconds;
    int minutes_left;  // of 10 allowed
  };
  // The session starts 30 seconds before midnight, so all but the first case count across it.
  const Case cases[] = {{30, 10}, {31, 9}, {89, 9}, {90, 8}, {150, 8}, {151, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    fake::FakePlatform fake;
    fake.clock.set_time_of_day(23, 59, 30);
    Door door(fake.platform);
    door.state.minutes_allowed = 10;
    door.state.start_time = door.clock();
    fake.clock.elapsed = c.seconds;
    check_time_and_status(door);
    EXPECT_EQ(door.state.minutes_left, c.minutes_left);
    std::string bottom = row_text(fake.display.last, 25);
    EXPECT_EQ(bottom.substr(70, bottom.find_last_not_of(' ') - 69), "TL: " + std::to_string(c.minutes_left));
  }
}

TEST(TimeLimit, OneMinuteLeftEndsTheSessionAndTwoDoNot) {
  // Two minutes left at the start reach the menu; a key 31 seconds on finds one minute used.
  DoorNode node = caller_at_menu("Z", 31);
  node.drop_lines[19] = "2";
  node.run();
  const std::string expiry = "\r\n\r\nSorry, Your Time Has Expired\r\n\r\n";
  EXPECT_TRUE(node.sent().ends_with(fake::menu_end + expiry + fake::closing_lines));
  DoorNode early = caller_at_menu("Q", 29);
  early.drop_lines[19] = "2";
  early.run();
  EXPECT_TRUE(early.sent().ends_with(fake::menu_end + fake::closing_lines));
}

TEST(StatusLines, ColumnForColumn) {
  DoorNode node = caller_at_menu("Q", 1);
  node.fake.clock.set_time_of_day(21, 5);
  node.run();
  const ConsoleModel& model = node.fake.display.last;
  std::string top = row_text(model, 1);
  std::string bottom = row_text(model, 25);
  EXPECT_EQ(top, " Tavolen v1.20 " + std::string(53, ' ') + " 9:05 p.m." + std::string(2, ' '));
  EXPECT_EQ(bottom,
            " Caller: Ada Quill" + std::string(19, ' ') + "  Security: 30 " + std::string(2, ' ') +
                "  Baud: 38400" + std::string(1, ' ') + "  TL: 60 " + std::string(3, ' '));
  for (int column : {1, 40, 80}) {
    EXPECT_EQ(model.cell(1, column).foreground, 15);
    EXPECT_EQ(model.cell(1, column).background, 3);
    EXPECT_EQ(model.cell(25, column).background, 3);
  }
  EXPECT_EQ(model.cell(2, 1).background, 0);
  EXPECT_FALSE(model.cursor_visible());
}

TEST(StatusLines, ALongCallerNameScrollsTheBottomRow) {
  DoorNode node = caller_at_menu("Q", 1);
  node.drop_lines[10] = std::string(30, 'N');
  node.run();
  std::string bottom = row_text(node.fake.display.last, 25);
  EXPECT_EQ(bottom.substr(0, 37), std::string(37, ' '));
  EXPECT_EQ(bottom.substr(37, 11), "  Security:");
}

TEST(WaitForCommand, WarnsAtOneHundredTwentyIdleSecondsAndTimesOutAfterOneHundredEighty) {
  DoorNode node;
  node.answers_query();
  node.run();
  const std::string warning =
      "\r\n  \033[1;37mYou have another minute to execute a command, or\r\n"
      "  you will be returned to the BBS!\r\n";
  std::size_t menu = node.sent().find(fake::menu_end);
  ASSERT_NE(menu, std::string::npos);
  EXPECT_EQ(node.sent().substr(menu + fake::menu_end.size()), warning + fake::closing_lines);
  const auto& at = node.fake.world.sent_at;
  double menu_sent = at[at.size() - 8];  // the closing lines are 4 sends, the warning 3
  double warned = at[at.size() - 7];
  double timed_out = at[at.size() - 4];
  EXPECT_NEAR(warned - menu_sent, 120, 1.0);
  EXPECT_NEAR(timed_out - menu_sent, 181, 1.0);
  const ConsoleModel& model = node.fake.display.last;
  EXPECT_EQ(row_text(model, 3).substr(0, 26), "Caller Inactivity Timeout!");
  EXPECT_EQ(model.cell(3, 1).foreground, 5);
  EXPECT_TRUE(model.cell(3, 1).blink);
  EXPECT_EQ(row_text(model, 1).substr(1, 7), "Tavolen");
}

TEST(WaitForCommand, RejectedKeysDoNotRestartTheIdleClock) {
  DoorNode node;
  node.answers_query();
  for (double at : {30.0, 60.0, 100.0, 150.0}) node.on("", "Z", at);
  node.run();
  std::size_t menu = node.sent().find(fake::menu_end);
  EXPECT_NE(node.sent().find("You have another minute", menu), std::string::npos);
  EXPECT_TRUE(node.sent().ends_with(fake::closing_lines));
  EXPECT_LT(node.fake.clock.elapsed, 190);
}

TEST(WaitForCommand, AnIdleWaitSleepsUntilTheNextWholeSecond) {
  DoorNode node;
  node.answers_query();
  node.run();
  // Roughly one wait per idle second, never a spin.
  EXPECT_LT(node.fake.waiter.waits, 200 + 20);
  EXPECT_EQ(node.fake.waiter.empty_waits, 0);
}

TEST(WaitForCommand, ASessionAcrossMidnightKeepsItsLimits) {
  DoorNode node;
  node.fake.clock.set_time_of_day(23, 59, 0);
  node.drop_lines[19] = "5";
  node.answers_query();
  node.on(fake::menu_end, "S", 100);
  node.on(fake::chooser_end, "R", 100);
  node.on(fake::chooser_end, "Z", 100);
  node.run();
  // Past midnight the limit still counts: the caller's five minutes run out, no overflow is trapped.
  EXPECT_EQ(node.error_log(), "");
  EXPECT_NE(node.sent().find("Sorry, Your Time Has Expired"), std::string::npos);
  EXPECT_EQ(idle_seconds_between(86399.5, 0.2), 1);
  EXPECT_EQ(idle_seconds_between(100.9, 101.0), 1);
}

// A door waiting for a key at the main menu, its activity mark at `mark`, the fake clock at `now` and
// `per_reading` seconds passing with every reading of it; the caller sends "A" after ten seconds.
struct IdleWait {
  fake::FakePlatform fake;
  Door door{fake.platform};
  IdleWait(double mark, double now, double per_reading) {
    fake.clock.start_of_day = std::floor(now);
    fake.clock.elapsed = now - std::floor(now);
    door.state.crlf = "\r\n";
    door.state.minutes_allowed = 60;
    door.state.start_time = mark;
    door.state.activity_mark = mark;
    door.open_caller_port(PortRequest{.port = 1});
    fake.world.caller_sends("A", 10);
    fake.clock.elapsed -= per_reading;  // the first reading lands on `now`
    fake.clock.per_reading = per_reading;
  }
  // How often the caller was warned in the one wait.
  int warnings() {
    wait_for_command(door);
    EXPECT_EQ(door.command_key, "A");
    int count = 0;
    for (std::size_t at = fake.world.sent.find("another minute"); at != std::string::npos;
         at = fake.world.sent.find("another minute", at + 1)) {
      ++count;
    }
    return count;
  }
};

// The trace of a skipped warning: idle 119 at 36119.9995, and a second reading of the clock a little
// later, in the next second, slept a whole second to 36121.0005. The sleep comes from the first reading.
TEST(WaitForCommand, TheWarningSecondIsNeverSleptThrough) {
  IdleWait trace(36000.0891, 36119.9995, 0.0006);
  EXPECT_EQ(trace.warnings(), 1);

  // Wherever the last reading before second 120 falls, and however long a reading takes.
  for (double per_reading : {0.00001, 0.0006, 0.004, 0.05}) {
    for (double before = 0.0001; before < 0.06; before += 0.0023) {
      SCOPED_TRACE(std::to_string(per_reading) + " " + std::to_string(before));
      IdleWait wait(36000.0891, 36120.0 - before, per_reading);
      EXPECT_EQ(wait.warnings(), 1);
    }
  }
}

TEST(WaitForCommand, TheCallersByteWinsAndOnlyLettersAreUpperCased) {
  struct Case {
    std::string caller;
    std::string local;
    std::string key;
  };
  const Case cases[] = {
      {"q", "", "Q"}, {"", "q", "Q"}, {"\x80", "", "\x80"}, {"\xe1", "", "\xe1"},
      {"7", "", "7"}, {"\x03", "", "\x03"}, {"z", "a", "Z"}, {"", std::string("\0H", 2), std::string("\0H", 2)},
  };
  for (const Case& c : cases) {
    fake::FakePlatform fake;
    Door door(fake.platform);
    door.state.crlf = "\r\n";
    door.state.minutes_allowed = 60;
    door.state.start_time = door.state.activity_mark = door.clock();
    door.open_caller_port(PortRequest{.port = 1});
    if (!c.caller.empty()) fake.world.caller_sends(c.caller);
    if (!c.local.empty()) fake.world.sysop_presses(KeyPress{0, c.local});
    wait_for_command(door);
    EXPECT_EQ(door.command_key, c.key);
  }
}

}  // namespace
}  // namespace tavolen
