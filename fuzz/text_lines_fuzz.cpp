// The text-file line reader alone, in each of its line-end modes, over a file that gives its bytes in
// pieces of any size: any bytes give exactly the lines the rules cut (a Ctrl-Z ends the file, NUL bytes
// are dropped, an LF right after a CR belongs to the line end, a lone LF ends a line only where the mode
// says so, a last line without its end still counts), the reader is at its end exactly when no line is
// left, and a read there raises 62, whether lines are read whole or in pieces. Input: a mode byte (line
// ends, whole or in pieces), a byte for the sizes of the file's pieces, then the file. (Lines beyond the
// longest allowed are left to the reader's tests: a run of 64 KiB per input would slow the search.)
#include <algorithm>
#include <cstring>
#include <utility>

#include "fuzz_support.h"
#include "platform/text_file.h"

namespace tavolen::fuzz {
namespace {

// A file that gives at most `step` bytes per read, the step changing from read to read.
class PiecewiseFile : public ReadableFile {
 public:
  PiecewiseFile(std::string bytes, std::uint8_t seed) : bytes_(std::move(bytes)), seed_(seed) {}
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t step = 1 + (seed_ = static_cast<std::uint8_t>(seed_ * 73 + 41)) % 17;
    if (seed_ & 0x80) step = size;  // now and then all that fits
    std::size_t count = std::min({size, step, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, count);
    at_ += count;
    return count;
  }
  const std::string& looked_for() const override { return name_; }

 private:
  std::string bytes_;
  std::uint8_t seed_;
  std::size_t at_ = 0;
  std::string name_ = "piecewise";
};

// A line as the rules cut it.
struct CutLine {
  std::string text;
};

// Under `first_end` the first CR or LF decides: a CR first cuts as `cr` does, an LF first cuts at LF,
// a CR right before the LF belonging to the line end.
std::vector<CutLine> reference_cut(std::string_view bytes, bool first_end) {
  std::string_view file = bytes.substr(0, bytes.find('\x1a'));
  std::size_t first = file.find_first_of("\r\n");
  bool lf_ends = first_end && first != std::string_view::npos && file[first] == '\n';
  std::vector<CutLine> lines;
  CutLine line;
  bool open = false;
  for (std::size_t i = 0; i < file.size(); ++i) {
    bool cr_lf = file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n';
    if ((lf_ends && (file[i] == '\n' || cr_lf)) || (!lf_ends && file[i] == '\r')) {
      lines.push_back(std::exchange(line, {}));
      open = false;
      if (cr_lf) ++i;
      continue;
    }
    open = true;
    if (file[i] != '\0') line.text.push_back(file[i]);
  }
  if (open) lines.push_back(line);
  return lines;
}

// One line read in pieces of at most `most` bytes, joined.
std::string read_in_pieces(TextFileReader& reader, std::size_t most) {
  std::string line;
  for (bool ended = false; !ended;) {
    std::string piece = reader.read_piece(most, ended);
    if (piece.size() > most) fail("a piece longer than asked for");
    line += piece;
  }
  return line;
}

void check_reader(const std::string& bytes, LineEnds ends, bool pieces, std::uint8_t seed) {
  std::vector<CutLine> expected = reference_cut(bytes, ends == LineEnds::first_line_end);
  TextFileReader reader(std::make_unique<PiecewiseFile>(bytes, seed), ends);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (reader.at_end()) fail("at the end before line " + std::to_string(i + 1));
    std::string line;
    std::size_t most = 1 + (seed + i) % 300;
    std::optional<int> failure = failure_of([&] { line = pieces ? read_in_pieces(reader, most) : reader.read_line(); });
    if (failure) fail("line " + std::to_string(i + 1) + " raised " + std::to_string(*failure));
    if (line != expected[i].text) fail("line " + std::to_string(i + 1) + " as the rules cut it");
  }
  require(reader.at_end(), "at the end after the last line");
  require(failure_of([&] { reader.read_line(); }) == failure::input_past_end, "a read past the end raises 62");
  bool ended = false;
  require(failure_of([&] { reader.read_piece(8, ended); }) == failure::input_past_end, "a piece past the end raises 62");
  require(reader.at_end(), "still at the end");
}

void check_lines(InputReader input) {
  std::uint8_t mode = input.byte();
  std::uint8_t seed = input.byte();
  LineEnds ends = mode & 1 ? LineEnds::first_line_end : LineEnds::cr;
  std::string bytes = input.rest();
  check_reader(bytes, ends, (mode & 2) != 0, seed);
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_lines(tavolen::fuzz::InputReader(data, size));
  return 0;
}
