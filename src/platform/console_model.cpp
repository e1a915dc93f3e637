/*
 * Keeps a text screen in memory as a grid of cells. Printed bytes go through put(), which wraps
 * and scrolls by way of new_line(), and tabs are blanks written the same way. Rows and columns
 * count from 1, while the arrays are indexed one lower. A colour change affects cells written or
 * blanked afterwards, not those already there.
 */
#include "platform/console_model.h"

#include <algorithm>

namespace tavolen {

ConsoleModel::ConsoleModel() {
  for (int row = 1; row <= console_rows; ++row) blank_row(row);
}

void ConsoleModel::print(std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == 9) {
      // Stops lie at columns 9, 17, 25 and so on: column 10 gives (9 / 8 + 1) * 8 + 1 = 17. From
      // column 73 the sum is 81, so the stop is held to 80.
      tab_to(std::min(console_columns, ((std::min(column_, console_columns) - 1) / 8 + 1) * 8 + 1));
      continue;
    }
    put(byte);
  }
}

// A character written past column 80 first moves to the next row, as the PC console does.
void ConsoleModel::put(std::uint8_t byte) {
  if (column_ > console_columns) new_line();
  ConsoleCell& target = cells_[row_ - 1][column_ - 1];
  target.byte = byte;
  target.foreground = static_cast<std::uint8_t>(foreground_ & 15);
  target.blink = foreground_ >= 16;
  target.background = static_cast<std::uint8_t>(background_);
  ++column_;
}

void ConsoleModel::new_line() {
  column_ = 1;
  if (row_ >= bottom_) {
    scroll_up();
  } else {
    ++row_;
  }
}

void ConsoleModel::tab_to(int column) {
  column = std::clamp(column, 1, console_columns);
  if (column_ > column) {
    new_line();
  }
  while (column_ < column) put(' ');
}

void ConsoleModel::set_colours(int foreground, int background) {
  if (foreground >= 0) foreground_ = std::clamp(foreground, 0, 31);
  if (background >= 0) background_ = background & 7;
}

void ConsoleModel::set_view_port(int top, int bottom) {
  top_ = std::clamp(top, 1, console_rows);
  // Clamped against the new top_, so a bottom above the top gives a view port of one row.
  bottom_ = std::clamp(bottom, top_, console_rows);
  row_ = top_;
  column_ = 1;
}

void ConsoleModel::clear_view_port() {
  for (int row = top_; row <= bottom_; ++row) blank_row(row);
  row_ = top_;
  column_ = 1;
}

void ConsoleModel::move_cursor(int row, int column, bool visible) {
  row_ = std::clamp(row, 1, console_rows);
  // Column 81 is allowed because it is the state after a write in column 80, where the next
  // character wraps.
  column_ = std::clamp(column, 1, console_columns + 1);
  cursor_visible_ = visible;
}

std::array<char, console_columns> ConsoleModel::row_bytes(int row) const {
  std::array<char, console_columns> bytes{};
  for (int column = 1; column <= console_columns; ++column) {
    bytes[column - 1] = static_cast<char>(cell(row, column).byte);
  }
  return bytes;
}

void ConsoleModel::scroll_up() {
  // Index `row` is the row below the 1-based `row`; going downwards copies each row before it is
  // overwritten.
  for (int row = top_; row < bottom_; ++row) cells_[row - 1] = cells_[row];
  blank_row(bottom_);
}

// A blanked cell takes the current background colour, as a clear or a scroll does on the PC console.
void ConsoleModel::blank_row(int row) {
  for (ConsoleCell& target : cells_[row - 1]) {
    target = ConsoleCell{' ', static_cast<std::uint8_t>(foreground_ & 15),
                         static_cast<std::uint8_t>(background_), false};
  }
}

}  // namespace tavolen
