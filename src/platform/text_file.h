// Reading a text file by lines, with the PC's rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavolen {

// Which byte ends a line.
enum class LineEnds {
  cr,           // a line ends at CR; an LF right after the CR belongs to the line end, any other LF stays
  lf_when_no_cr  // as `cr`, but a file without a single CR byte has its lines ended by LF
};

class TextFileReader {
 public:
  explicit TextFileReader(std::string content, LineEnds ends = LineEnds::cr);

  // True when no line is left: at the end of the bytes, or at a Ctrl-Z (code 26).
  bool at_end() const;
  // The next line without its line end, NUL bytes dropped, of any length; raises failure 62 at the end.
  std::string read_line();

 private:
  std::string content_;
  std::size_t position_ = 0;
  char line_end_ = '\r';
};

}  // namespace tavolen
