// Reading a text file by lines, with the PC's rules, a piece at a time: the file is never held whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace tavolen {

// Which bytes end a line.
enum class LineEnds {
  cr,             // a line ends at CR; an LF right after the CR belongs to the line end, any other LF stays
  lf,             // a line ends at LF; a CR right before the LF belongs to the line end, any other CR stays
  // The file's first line end decides for every line: a CR (with or without LF) gives `cr`, a lone LF
  // gives `lf`; so an LF or CR inside a line cannot shift the lines after it.
  first_line_end
};

// The longest line read_line() gives, in bytes before the line end (NUL bytes counted): far beyond any
// line of a configuration, drop or list file, so that an endless line costs a bounded read.
constexpr std::size_t longest_line = 65536;

class TextFileReader {
 public:
  // Reads `file` from its start; nothing is read before the first question about it.
  TextFileReader(std::unique_ptr<ReadableFile> file, LineEnds ends);
  // Reads bytes held in memory.
  explicit TextFileReader(std::string content, LineEnds ends = LineEnds::cr);

  // True when no line is left: at the end of the file, or at a Ctrl-Z (code 26). Waits for no byte
  // beyond the first of the next line.
  bool at_end();
  // The next line without its line end, NUL bytes dropped; raises 62 at the end, and 75 for a line
  // longer than `longest_line`. Waits for no byte behind the line's end, so a pipe whose writer holds
  // it open gives its lines.
  std::string read_line();
  // The next piece of the current line, at most `most` bytes (NUL bytes dropped), for lines of any
  // length; `line_ended` tells whether the piece ends its line. Raises 62 when no line is left.
  std::string read_piece(std::size_t most, bool& line_ended);
  // The next bytes of the file as they stand, line ends and NUL bytes kept, at most `most` and at most
  // one read of the file, up to a Ctrl-Z (which stays, so that at_end() is then true): for a reader
  // that cuts the lines itself. Empty at the end.
  std::string read_bytes(std::size_t most);
  // Closes the file; from now on the reader is at its end.
  void close();

 private:
  bool byte_waiting();
  bool take(std::string& out, std::size_t most, std::size_t& content_left);
  bool keep(std::string& out, char c, std::size_t most, std::size_t& content_left);
  [[noreturn]] void raise_past_end() const;

  std::unique_ptr<ReadableFile> file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t start_ = 0;   // the first byte of the buffer not yet taken
  std::size_t end_ = 0;     // behind the last byte read into the buffer
  bool skip_lf_ = false;    // the last line ended at CR: an LF next belongs to that line end
  bool mid_line_ = false;   // read_piece() gave part of a line whose end is still to come
  bool pending_cr_ = false; // lines end at LF and a CR was taken: the next byte tells what it was
  int lines_read_ = 0;
  LineEnds ends_;           // first_line_end until the first line end fixes it
};

}  // namespace tavolen
