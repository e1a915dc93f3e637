// The sysop's 80 by 25 colour text screen as plain data: cells, cursor, view port and colours.
// Nothing here does I/O; a ConsoleDisplay paints the model.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tavolen {

constexpr int console_rows = 25;
constexpr int console_columns = 80;

// One character cell: a byte of the PC character set and its colours.
struct ConsoleCell {
  std::uint8_t byte = ' ';
  std::uint8_t foreground = 7;  // 0 to 15
  std::uint8_t background = 0;  // 0 to 7
  bool blink = false;
  bool operator==(const ConsoleCell&) const = default;
};

class ConsoleModel {
 public:
  ConsoleModel();

  // Writes `bytes` at the cursor in the current colours; byte 9 moves to the next tab stop, every
  // other byte is shown as its glyph. Wraps at column 80 and scrolls inside the view port.
  void print(std::string_view bytes);
  // Moves the cursor to column 1 of the next row, scrolling the view port at its last row.
  void new_line();
  // Blanks up to `column`; when the cursor is already past it, goes to that column of the next row.
  void tab_to(int column);
  // Foreground 0 to 15, or 16 to 31 for blinking 0 to 15; background 0 to 7; -1 leaves one as it is.
  void set_colours(int foreground, int background = -1);
  // Keeps printing, scrolling and clearing within rows `top` to `bottom`; the cursor goes to the top row.
  void set_view_port(int top, int bottom);
  // Blanks the view port's rows in the background colour and puts the cursor at its top left.
  void clear_view_port();
  // Moves the cursor (1-based) and sets whether it shows.
  void move_cursor(int row, int column, bool visible);

  const ConsoleCell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  int cursor_row() const { return row_; }
  // 1 to 80, or 81 just after a character was written in column 80.
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  int view_top() const { return top_; }
  int view_bottom() const { return bottom_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  // The bytes of one row, 80 of them.
  std::array<char, console_columns> row_bytes(int row) const;

 private:
  void put(std::uint8_t byte);
  void scroll_up();
  void blank_row(int row);

  std::array<std::array<ConsoleCell, console_columns>, console_rows> cells_{};
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = true;
  int top_ = 1;
  int bottom_ = console_rows;
  int foreground_ = 7;  // 0 to 31
  int background_ = 0;
};

}  // namespace tavolen
