/*
 * Drives an in-memory text screen through printing, cursor moves, tabs and colours, then reads
 * back its cells and cursor to pin down the layout rules. Printing and scrolling stay inside the
 * current view port, so rows outside it must survive. The number formatting that accompanies
 * console output is checked at the end.
 */
#include "platform/console_model.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/local_console.h"

namespace tavolen {
namespace {

std::string row_text(const ConsoleModel& model, int row) {
  auto bytes = model.row_bytes(row);
  std::string text(bytes.begin(), bytes.end());
  // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the result is an
  // empty string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ConsoleModel, PrintsAtTheCursorAndScrollsInsideTheViewPort) {
  ConsoleModel model;
  model.print("status");
  model.set_view_port(2, 4);
  // The port has three rows, so the new line after "three" scrolls once and the one after "four"
  // scrolls again. That leaves "three" and "four" above a blank row where the cursor waits.
  for (const char* line : {"one", "two", "three", "four"}) {
    model.print(line);
    model.new_line();
  }
  EXPECT_EQ(row_text(model, 1), "status");
  EXPECT_EQ(row_text(model, 2), "three");
  EXPECT_EQ(row_text(model, 3), "four");
  EXPECT_EQ(row_text(model, 4), "");
  EXPECT_EQ(row_text(model, 5), "");
  EXPECT_EQ(model.cursor_row(), 4);
  EXPECT_EQ(model.cursor_column(), 1);
}

TEST(ConsoleModel, ClearingAOneRowViewPortBlanksOnlyThatRowInTheBackgroundColour) {
  ConsoleModel model;
  model.print("above");
  model.move_cursor(2, 1, true);
  model.print("below");
  model.set_view_port(1, 1);
  model.set_colours(15, 3);
  model.clear_view_port();
  for (int column = 1; column <= console_columns; ++column) {
    EXPECT_EQ(model.cell(1, column), (ConsoleCell{' ', 15, 3, false}));
  }
  EXPECT_EQ(row_text(model, 2), "below");
  EXPECT_EQ(model.cursor_row(), 1);
  EXPECT_EQ(model.cursor_column(), 1);
}

TEST(ConsoleModel, TabPastTheColumnGoesToThatColumnOfTheNextRow) {
  ConsoleModel model;
  model.print("0123456789");
  // The cursor stands at column 11, already past 5, so the tab moves down a row. A tab to the
  // column it is already on does nothing.
  model.tab_to(5);
  EXPECT_EQ(model.cursor_row(), 2);
  EXPECT_EQ(model.cursor_column(), 5);
  model.tab_to(9);
  EXPECT_EQ(model.cursor_column(), 9);
  model.tab_to(9);
  EXPECT_EQ(model.cursor_row(), 2);
  EXPECT_EQ(model.cursor_column(), 9);
}

TEST(ConsoleModel, ALongLineInAOneRowViewPortScrollsAwayWhatCameBefore) {
  ConsoleModel model;
  model.set_view_port(25, 25);
  model.set_colours(15, 3);
  model.clear_view_port();
  model.tab_to(2);
  model.print("Caller: " + std::string(30, 'N'));
  // The text fills columns 2 to 39 and leaves the cursor at 40. Column 38 therefore belongs to the
  // next row, and in a one-row port that scrolls the caller's name away.
  model.tab_to(38);
  model.print("  Security:");
  EXPECT_EQ(row_text(model, 25), std::string(37, ' ') + "  Security:");
  EXPECT_EQ(model.cell(25, 1), (ConsoleCell{' ', 15, 3, false}));
  EXPECT_EQ(row_text(model, 24), "");
}

TEST(ConsoleModel, WrapsAtColumnEightyAndShowsEveryByteButTab) {
  ConsoleModel model;
  model.print(std::string(80, 'a'));
  EXPECT_EQ(model.cursor_row(), 1);
  // Column 81 means the wrap is pending: the row changes only when another byte is printed.
  EXPECT_EQ(model.cursor_column(), 81);
  model.print("b");
  EXPECT_EQ(row_text(model, 2), "b");
  model.move_cursor(5, 1, true);
  // The length is given because the string ends in a NUL byte that must be printed too.
  model.print(std::string("\x1b\r\n\x07\x00", 5));
  EXPECT_EQ(model.cell(5, 1).byte, 0x1b);
  EXPECT_EQ(model.cell(5, 2).byte, '\r');
  EXPECT_EQ(model.cell(5, 5).byte, 0);
  model.move_cursor(6, 3, true);
  model.print("\tX");
  // Tab stops are eight columns apart, so a tab from column 3 lands on 9.
  EXPECT_EQ(model.cell(6, 9).byte, 'X');
}

TEST(ConsoleModel, BlinkingColoursAreSixteenToThirtyOne) {
  ConsoleModel model;
  // 21 is 16 + 5: blinking, in colour 5. The -1 further down keeps both the foreground and the
  // blinking.
  model.set_colours(21);
  model.print("x");
  EXPECT_EQ(model.cell(1, 1), (ConsoleCell{'x', 5, 0, true}));
  model.set_colours(-1, 4);
  model.print("y");
  EXPECT_EQ(model.cell(1, 2), (ConsoleCell{'y', 5, 4, true}));
}

TEST(ConsoleFormats, NumbersAndTheTemplate) {
  EXPECT_EQ(format_number(10), " 10 ");
  EXPECT_EQ(format_number(0), " 0 ");
  EXPECT_EQ(format_number(-5), "-5 ");
  EXPECT_EQ(format_real(2.42), " 2.42 ");
  EXPECT_EQ(format_real(0.5), " .5 ");
  EXPECT_EQ(format_real(-1.25), "-1.25 ");
  EXPECT_EQ(format_template(2.42f), "2.42");
  EXPECT_EQ(format_template(2.0f), "2.00");
  EXPECT_EQ(format_template(1.05f), "1.05");
  // A number too wide for the template's single leading digit is printed whole behind a percent
  // sign.
  EXPECT_EQ(format_template(12.5), "%12.50");
}

}  // namespace
}  // namespace tavolen
