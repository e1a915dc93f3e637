/*
 * Feeds the door's console bytes through libvterm and turns the resulting cells back into text
 * that a test can search. New output enters through follow(), and libvterm calls back into the two
 * functions below, which record alternate-screen switches and scrolled-off lines on the
 * VirtualTerminal passed as their user pointer. Reading goes the other way: row_text() copies
 * cells out, screen() gathers the rows, and history() puts the scrolled-off lines before them.
 */
#include "virtual_terminal.h"

#include <vterm.h>

namespace tavolen::e2e {

namespace {

// Notes when the terminal enters or leaves its alternate screen.
int note_property(VTermProp property, VTermValue* value, void* user) {
  if (property == VTERM_PROP_ALTSCREEN) static_cast<VirtualTerminal*>(user)->alternate_ = value->boolean;
  return 1;
}

// Appends code point `c` to `text` as UTF-8.
void append_utf8(std::string& text, std::uint32_t c) {
  // The leading byte holds the top bits and each later byte six more: U+20AC takes the three-byte
  // branch and becomes E2 82 AC.
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text of `cells`, without trailing blanks.
std::string cells_text(int columns, const VTermScreenCell* cells) {
  std::string text;
  for (int column = 0; column < columns; ++column) {
    const VTermScreenCell& cell = cells[column];
    // An empty cell still counts as a space, so that text further right keeps its distance.
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) append_utf8(text, cell.chars[i]);
    // A wide character also covers the next cell, which must not add text of its own.
    if (cell.width > 1) column += cell.width - 1;
  }
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Keeps a line that scrolls off the top, as a terminal's scrollback does.
int keep_scrolled_line(int columns, const VTermScreenCell* cells, void* user) {
  static_cast<VirtualTerminal*>(user)->scrolled_off_.push_back(cells_text(columns, cells));
  return 1;
}

VTermScreenCallbacks callbacks() {
  VTermScreenCallbacks screen_callbacks{};
  screen_callbacks.settermprop = note_property;
  screen_callbacks.sb_pushline = keep_scrolled_line;
  return screen_callbacks;
}

// libvterm keeps the pointer to this table, so it has to outlive every terminal.
const VTermScreenCallbacks screen_callbacks = callbacks();

}  // namespace

VirtualTerminal::VirtualTerminal(int rows, int columns)
    : term_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(term_, 1);
  screen_ = vterm_obtain_screen(term_);
  vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

// This releases the screen too, which belongs to term_.
VirtualTerminal::~VirtualTerminal() { vterm_free(term_); }

void VirtualTerminal::follow(const std::string& output) {
  // Callers pass the whole output each time: with 10 bytes fed and 25 given, only the last 15 are
  // interpreted.
  if (output.size() <= fed_) return;
  vterm_input_write(term_, output.data() + fed_, output.size() - fed_);
  fed_ = output.size();
}

void VirtualTerminal::resize(int rows, int columns) {
  // The row loops rely on these matching the emulator's size.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(term_, rows, columns);
}

std::string VirtualTerminal::row_text(int row) const {
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns_));
  for (int column = 0; column < columns_; ++column) {
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cells[static_cast<std::size_t>(column)]);
  }
  return cells_text(columns_, cells.data());
}

std::vector<std::string> VirtualTerminal::screen() const {
  std::vector<std::string> rows;
  for (int row = 1; row <= rows_; ++row) rows.push_back(row_text(row));
  return rows;
}

std::vector<std::string> VirtualTerminal::history() const {
  std::vector<std::string> lines = scrolled_off_;
  for (const std::string& row : screen()) lines.push_back(row);
  return lines;
}

std::string VirtualTerminal::picture() const {
  std::string text;
  for (const std::string& row : history()) text += "|" + row + "\n";
  return text;
}

int row_containing(const std::vector<std::string>& screen, std::string_view text) {
  for (std::size_t row = 0; row < screen.size(); ++row) {
    // Index 0 is returned as row 1, which leaves 0 free to mean not found.
    if (screen[row].find(text) != std::string::npos) return static_cast<int>(row) + 1;
  }
  return 0;
}

}  // namespace tavolen::e2e
