#include "platform/text_file.h"

#include <gtest/gtest.h>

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

TEST(TextFile, AFileWithoutCrIsCutAtLfWhenAsked) {
  EXPECT_EQ(all_lines("a\nb \nc", LineEnds::lf_when_no_cr), (Lines{"a", "b ", "c"}));
  EXPECT_EQ(all_lines("a\r\nb\nc\r\n", LineEnds::lf_when_no_cr), (Lines{"a", "b\nc"}));
  EXPECT_EQ(all_lines("a\nb\n", LineEnds::cr), (Lines{"a\nb\n"}));
}

}  // namespace
}  // namespace tavolen
