// The one reader of a screen's lines for drawing and checking: a screen's bytes cut into lines as a
// terminal cuts them, lines continued by a backslash joined, each kept as far as the door's longest
// line, fed a byte at a time so that a file is read in pieces of any size and never held whole. The
// bytes a RIPscrip caller gets are sent as stored; this is how the door, the viewer and the check read
// what those bytes draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file.h"

namespace tavolen::rip {

// The most bytes of one line, continuations joined, that are drawn or checked: the door's own longest
// line. The rest of a longer line is dropped, its length still counted.
inline constexpr std::size_t kLongestScreenLine = longest_line;

// The number of backslashes that end `text`.
std::size_t trailing_backslashes(std::string_view text);

// Whether a line ending in `backslashes` backslashes goes on in the next line: an odd number continues
// it, an even number is that many halves of escaped backslashes.
constexpr bool continues_line(std::size_t backslashes) { return backslashes % 2 == 1; }

// Where a byte stands in the screen file as a text editor shows it: its line and column, from 1. NUL
// bytes, which a terminal drops, are not counted in the column.
struct LinePlace {
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const LinePlace&) const = default;
};

// One line of a screen as a terminal takes it, its continued lines joined.
struct ScreenLine {
  std::string text;                // the joined bytes as far as kept, without the continuing backslashes
  std::size_t first_line = 0;      // the file's line (from 1) where it begins
  std::size_t lines = 0;           // how many of the file's lines it joins
  std::uint64_t length = 0;        // its whole joined length, kept or not
  std::size_t cut_at = 0;          // the file's line where it passed the kept length; 0 when whole
  std::vector<std::size_t> starts; // where each joined line's bytes begin in `text` (those that reach it)

  // Whether bytes beyond the kept length were dropped.
  bool cut() const { return cut_at != 0; }
  // The file's line and column of byte `offset` of `text`.
  LinePlace place(std::size_t offset) const;
};

// Cuts a screen's bytes into lines and joins continued ones, a byte at a time: a line ends at CR (an LF
// right after it belongs to that end) or at a lone LF, NUL bytes are dropped and a Ctrl-Z ends the
// screen. Only a RIPscrip command line (one that begins with "!|") goes on in the next line: a line of
// plain text ending in a backslash is text for the terminal's text window, and so is its backslash. Holds one line of at most `keep` bytes, whatever the screen's size; with `join` false each
// line of the file stands alone, backslashes and all.
class ScreenLineReader {
 public:
  explicit ScreenLineReader(std::size_t keep = kLongestScreenLine, bool join = true) : keep_(keep), join_(join) {}

  // What one byte did.
  enum class Took {
    byte,         // it belongs to the line being read (or to the line end before it)
    line_end,     // it ended a line of the file that continues in the next
    joined_line,  // it ended a line of the file and with it a joined line, which line() tells of
    screen_end,   // a Ctrl-Z: nothing more belongs to the screen
  };
  // Takes the next byte. After joined_line, line() holds the joined line until the next take().
  Took take(char c);
  // Ends the screen; true when a last line waits in line(): one without a line end, or a continuation
  // that no line followed (its backslash kept, so that the check still sees it).
  bool finish();
  // The joined line that the last take() or finish() completed.
  const ScreenLine& line() const { return line_; }
  // How many lines of the file have ended so far.
  std::size_t lines_ended() const { return lines_ended_; }
  // Whether the last line of the file that ended was ended by an LF with no CR before it.
  bool ended_by_lone_lf() const { return lone_lf_; }
  // Starts afresh, as at the start of a screen.
  void clear() { *this = ScreenLineReader(keep_, join_); }

 private:
  // Ends the file's line being read; true when that also ends the joined line.
  bool end_file_line();
  // Begins a new joined line at the file's line being read.
  void begin_joined();

  std::size_t keep_;                // how much of a joined line is kept
  bool join_;                       // continued lines are joined
  ScreenLine line_;                 // the joined line being read, or the one completed
  bool complete_ = true;            // line_ is completed: the next byte begins another
  bool continuing_ = false;         // the last line of the file ended with a continuing backslash
  bool part_open_ = false;          // bytes of the file's current line have come
  std::size_t dropped_ = 0;         // bytes of the file's current line dropped beyond the kept length
  bool last_dropped_ = false;       // its last byte was one of them
  std::size_t slashes_ = 0;         // backslashes at the end of the file's current line
  bool after_cr_ = false;           // the last byte was a CR: an LF now belongs to that line end
  bool lone_lf_ = false;            // the last line end was an LF with no CR before it
  std::size_t lines_ended_ = 0;     // lines of the file ended so far
};

// The lines of a screen's bytes as a terminal cuts them, each whole and not joined: for tests and for
// callers that hold a screen whole anyway.
std::vector<std::string> screen_lines(std::string_view bytes);

}  // namespace tavolen::rip
