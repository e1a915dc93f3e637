#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/failure.h"

namespace tavolen {
namespace {
using namespace std::string_literals;

// Every line the reader yields, and whether the read after the last one failed with 62.
std::vector<std::string> all_lines(const std::string& bytes, LineEnds ends = LineEnds::cr) {
  TextFileReader reader(bytes, ends);
  std::vector<std::string> lines;
  while (!reader.at_end()) lines.push_back(reader.read_line());
  try {
    reader.read_line();
    ADD_FAILURE() << "a read at the end did not fail";
  } catch (const RuntimeFailure& failure) {
    EXPECT_EQ(failure.number, failure::input_past_end);
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextFile, CutsLinesWithThePcRules) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"last without end", {"last without end"}},
      {"a\rb\r", {"a", "b"}},
      {"lone\nLF\r\n", {"lone\nLF"}},
      {"a\r\n\nb\r\n", {"a", "\nb"}},
      {"n\0u\0l\r\n"s, {"nul"}},
      {"\0\0\0"s, {""}},
      {"\r\n\r\n", {"", ""}},
      {"before\x1a" "after\r\n", {"before"}},
      {"one\r\n\x1aSAUCE00", {"one"}},
      {"\x1a", {}},
      {"trailing  \r\n", {"trailing  "}},
      {"\xff\x80\xb3\r\n", {"\xff\x80\xb3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(all_lines(c.bytes), c.lines);
  }
}

TEST(TextFile, LinesHaveNoLengthLimit) {
  std::string long_line(40000, 'x');
  EXPECT_EQ(all_lines(long_line + "\r\n"), Lines{long_line});
}

// The door's own files take their line end from their first line, so that a CR or an LF inside a line
// (a caller's name in DOOR.SYS) cannot shift the lines after it; screen files end lines only at CR.
TEST(TextFile, TheInputFilesTakeTheirLineEndFromTheFirstLineAndScreensOnlyAtCr) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines input_lines;
    Lines screen_lines;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb \r\nc\r\n", {"a", "b ", "c"}, {"a", "b ", "c"}},
      {"LF", "a\nb \nc", {"a", "b ", "c"}, {"a\nb \nc"}},
      {"CR", "a\rb \rc\r", {"a", "b ", "c"}, {"a", "b ", "c"}},
      {"mixed, CR LF first", "a\r\nb\nc\rd\r\n", {"a", "b\nc", "d"}, {"a", "b\nc", "d"}},
      {"an LF inside a CR LF file", "1\r\n2\r\n3\n4\r\n5\r\n", {"1", "2", "3\n4", "5"}, {"1", "2", "3\n4", "5"}},
      {"a CR inside an LF file", "1\n2\n3\r4\n5\n", {"1", "2", "3\r4", "5"}, {"1\n2\n3", "4\n5\n"}},
      {"CR LF inside an LF file", "1\n2\r\n3\n", {"1", "2", "3"}, {"1\n2", "3\n"}},
      {"a CR at the end of an LF file", "1\n2\r", {"1", "2\r"}, {"1\n2"}},
      {"a CR before Ctrl-Z in an LF file", "1\n2\r\x1a" "3\n", {"1", "2\r"}, {"1\n2"}},
      {"empty lines, LF first", "\n\r\n\r\r\n", {"", "", "\r"}, {"\n", "", ""}},
      {"empty lines, CR first", "\r\n\n\r\r\n", {"", "\n", ""}, {"", "\n", ""}},
      {"LF before CR", "a\n\rb", {"a", "\rb"}, {"a\n", "b"}},
      {"Ctrl-Z", "a\nb\x1a" "c\n", {"a", "b"}, {"a\nb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(all_lines(c.bytes, LineEnds::first_line_end), c.input_lines);
    EXPECT_EQ(all_lines(c.bytes, LineEnds::cr), c.screen_lines);
  }
}

// A CR owed to a line that is read in pieces goes into the next piece when the piece is full.
TEST(TextFile, ACrInsideAnLfLineSurvivesAFullPiece) {
  TextFileReader reader("x\nab\rcd\n", LineEnds::first_line_end);
  EXPECT_EQ(reader.read_line(), "x");
  Lines pieces;
  for (bool ended = false; !ended;) pieces.push_back(reader.read_piece(2, ended));
  EXPECT_EQ(pieces, (Lines{"ab", "\rc", "d"}));
  EXPECT_TRUE(reader.at_end());
}

// A file that gives its bytes a few at a time, as a pipe does, and that fails the test when it is read
// past `content`: a pipe whose writer holds it open would block the door there for ever.
class TrickleFile : public ReadableFile {
 public:
  TrickleFile(std::string content, std::size_t step, bool held_open = false)
      : content_(std::move(content)), step_(step), held_open_(held_open) {}
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t count = std::min({size, step_, content_.size() - position_});
    if (count == 0 && held_open_) throw std::logic_error("read past what the writer sent");
    content_.copy(buffer, count, position_);
    position_ += count;
    return count;
  }
  const std::string& looked_for() const override { return where_; }
  std::size_t position() const { return position_; }

 private:
  std::string content_;
  std::size_t step_;
  bool held_open_;
  std::size_t position_ = 0;
  std::string where_ = "/srv/bbs/node1/DOOR.SYS";
};

// Every line of `bytes` read through a file that gives `step` bytes a read.
Lines lines_in_steps(const std::string& bytes, std::size_t step, LineEnds ends) {
  TextFileReader reader(std::make_unique<TrickleFile>(bytes, step), ends);
  Lines lines;
  while (!reader.at_end()) lines.push_back(reader.read_line());
  return lines;
}

TEST(TextFile, ReadsInPiecesGiveTheSameLines) {
  const std::string samples[] = {"one\r\ntwo\r\n", "a\r\n\nb\r\n", "n\0u\0l\r\n\r"s, "x\r\r\n\n\x1atail",
                                 "1\r\n2\n3\r4", std::string(60000, 'y') + "\r\nz"};
  for (const std::string& bytes : samples) {
    for (LineEnds ends : {LineEnds::cr, LineEnds::first_line_end}) {
      TextFileReader whole(bytes, ends);
      Lines expected;
      while (!whole.at_end()) {
        bool ended = false;
        std::string line = whole.read_piece(1000000, ended);
        EXPECT_TRUE(ended);
        expected.push_back(line);
      }
      for (std::size_t step : {1, 2, 3, 4096}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(lines_in_steps(bytes, step, ends), expected);
      }
    }
  }
}

// A pipe whose writer sent its lines and holds it open: the reader takes the lines it is asked for
// and never waits for a byte behind the last one's end, whichever line end the writer used.
TEST(TextFile, ReadsNothingBehindTheLastLineAskedFor) {
  for (const char* ending : {"\r\n", "\r", "\n"}) {
    for (std::size_t step : {1, 5, 4096}) {
      std::string two_lines = std::string("/srv/bbs/node1") + ending + "unused" + ending;
      TextFileReader reader(std::make_unique<TrickleFile>(two_lines, step, true), LineEnds::first_line_end);
      EXPECT_EQ(reader.read_line(), "/srv/bbs/node1");
      EXPECT_EQ(reader.read_line(), "unused");
    }
  }
}

TEST(TextFile, AnInputLineIsBoundedAndAScreenLineComesInPieces) {
  std::string longest(longest_line, 'x');
  EXPECT_EQ(all_lines(longest + "\r\nnext", LineEnds::first_line_end), (Lines{longest, "next"}));

  // One byte more, or a line that never ends (NUL bytes count), is failure 75 after a bounded read.
  for (char filler : {'x', '\0'}) {
    auto file = std::make_unique<TrickleFile>("1\r\n" + std::string(10 * longest_line, filler), 4096);
    TrickleFile& seen = *file;
    TextFileReader reader(std::move(file), LineEnds::first_line_end);
    EXPECT_EQ(reader.read_line(), "1");
    try {
      reader.read_line();
      ADD_FAILURE() << "an endless line was read";
    } catch (const RuntimeFailure& failure) {
      EXPECT_EQ(failure.number, failure::path_file_access);
      EXPECT_EQ(failure.detail, "line 2 is longer than 65536 bytes");
      EXPECT_EQ(failure.looked_for, "/srv/bbs/node1/DOOR.SYS");
    }
    EXPECT_LE(seen.position(), 2 * longest_line);
  }

  // A screen line of any length comes in pieces of at most the size asked for, then its end.
  std::string huge(3 * longest_line + 7, 'r');
  TextFileReader screen(huge + "\r\n\0\0tail"s, LineEnds::cr);
  std::vector<std::pair<std::size_t, bool>> pieces;
  std::string joined;
  while (!screen.at_end()) {
    bool ended = false;
    std::string piece = screen.read_piece(longest_line, ended);
    pieces.emplace_back(piece.size(), ended);
    joined += piece + (ended ? "|" : "");
  }
  EXPECT_EQ(joined, huge + "|tail|");
  EXPECT_EQ(pieces, (std::vector<std::pair<std::size_t, bool>>{
                        {longest_line, false}, {longest_line, false}, {longest_line, false}, {7, true}, {4, true}}));
}

// A piece that fills up just before its line's end ends the line; one with more of the line behind it
// leaves the rest, and the end, to come.
TEST(TextFile, APieceThatFillsUpEndsItsLineOnlyAtTheEnd) {
  for (const char* tail : {"", "\r\n", "\x1a"}) {
    TextFileReader reader(std::string(10, 'p') + tail, LineEnds::cr);
    bool ended = false;
    EXPECT_EQ(reader.read_piece(10, ended), std::string(10, 'p'));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(reader.at_end());
  }
  TextFileReader reader(std::string(10, 'p') + "q", LineEnds::cr);
  bool ended = true;
  EXPECT_EQ(reader.read_piece(10, ended), std::string(10, 'p'));
  EXPECT_FALSE(ended);
  EXPECT_FALSE(reader.at_end());
  EXPECT_EQ(reader.read_piece(10, ended), "q");
  EXPECT_TRUE(ended);
  EXPECT_TRUE(reader.at_end());
}

TEST(TextFile, ReadingPastTheEndNamesTheMissingLineAndTheFile) {
  TextFileReader reader(std::make_unique<TrickleFile>("COM1:\r\n38400\r\n", 4096), LineEnds::first_line_end);
  reader.read_line();
  reader.read_line();
  try {
    reader.read_line();
    ADD_FAILURE() << "a third line was read";
  } catch (const RuntimeFailure& failure) {
    EXPECT_EQ(failure.number, failure::input_past_end);
    EXPECT_EQ(failure.detail, "the file ends before line 3");
    EXPECT_EQ(failure.looked_for, "/srv/bbs/node1/DOOR.SYS");
  }
}

}  // namespace
}  // namespace tavolen
