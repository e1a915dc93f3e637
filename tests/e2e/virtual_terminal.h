// A terminal emulation for the end-to-end tests: interprets the bytes the door wrote on the sysop's
// terminal as an xterm would (its alternate screen included), and tells what the screen shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tavolen::e2e {

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  // Interprets the bytes of `output` after those fed before: the whole console output so far.
  void follow(const std::string& output);
  // The terminal window changes size.
  void resize(int rows, int columns);
  // Row `row` (1-based) as UTF-8 text without its trailing blanks.
  std::string row_text(int row) const;
  // Every row, top to bottom.
  std::vector<std::string> screen() const;
  // The lines scrolled off the top of the normal screen, oldest first, then every row: what the
  // sysop can read by scrolling back.
  std::vector<std::string> history() const;
  // The history joined by newlines, for failure messages.
  std::string picture() const;
  // True while the terminal paints on its alternate screen.
  bool on_alternate_screen() const { return alternate_; }
  int rows() const { return rows_; }

  // Kept by the emulation's callbacks.
  bool alternate_ = false;
  std::vector<std::string> scrolled_off_;

 private:
  VTerm* term_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  std::size_t fed_ = 0;
};

// The first row of `screen` that contains `text`, 1-based; 0 when none does.
int row_containing(const std::vector<std::string>& screen, std::string_view text);

}  // namespace tavolen::e2e
