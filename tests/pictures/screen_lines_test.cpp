// The one reader of screen lines: lines cut as a terminal cuts them, continued ones joined with the
// place of each byte in the file as an editor shows it, the door's longest line kept; and a text with a
// bare "!" drawn as terminals draw it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/rip_canvas.h"
#include "pictures/screen_lines.h"
#include "fake_fonts.h"

namespace tavolen::rip {
namespace {

// What the reader gives of one joined line.
struct Joined {
  std::string text;
  std::size_t first_line;
  std::size_t lines;
  std::size_t cut_at = 0;
  bool operator==(const Joined&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Joined& j) {
  return out << '"' << j.text << "\" from line " << j.first_line << " over " << j.lines << " cut at " << j.cut_at;
}

// Every joined line of `bytes`, fed a byte at a time to a reader keeping `keep` bytes.
std::vector<Joined> joined_lines(const std::string& bytes, std::size_t keep = kLongestScreenLine) {
  std::vector<Joined> out;
  ScreenLineReader reader(keep);
  const auto add = [&] {
    const ScreenLine& l = reader.line();
    out.push_back({l.text, l.first_line, l.lines, l.cut_at});
  };
  for (const char c : bytes) {
    const auto took = reader.take(c);
    if (took == ScreenLineReader::Took::screen_end) break;
    if (took == ScreenLineReader::Took::joined_line) add();
  }
  if (reader.finish()) add();
  return out;
}

TEST(ScreenLineReader, CutsAndJoinsAsATerminalReadsTheLines) {
  const struct {
    std::string bytes;
    std::vector<Joined> lines;
  } cases[] = {
      {"!|c0F\r\n!|L00\r\n", {{"!|c0F", 1, 1}, {"!|L00", 2, 1}}},
      {"a\rb\nc\r\n\r\nd", {{"a", 1, 1}, {"b", 2, 1}, {"c", 3, 1}, {"", 4, 1}, {"d", 5, 1}}},
      {"!|L00\\\r\n0010\r\nnext\r\n", {{"!|L000010", 1, 2}, {"next", 3, 1}}},            // one backslash continues
      {"!|@00\\\\\r\nx\r\n", {{"!|@00\\\\", 1, 1}, {"x", 2, 1}}},                        // two are an escaped one
      {"!|@00\\\\\\\r\nx\r\n", {{"!|@00\\\\x", 1, 2}}},                                   // three: one, then go on
      {"!|a\\\r\nb\\\r\nc", {{"!|abc", 1, 3}}},
      {"!|a\\", {{"!|a\\", 1, 1}}},                    // a continuation that no line follows keeps its backslash
      {"!|a\\\r\n", {{"!|a\\", 1, 1}}},
      {std::string("!|\0c0\0F\r\n", 9), {{"!|c0F", 1, 1}}},  // NUL bytes dropped
      {"!|c0F\x1a!|L00\r\n", {{"!|c0F", 1, 1}}},        // a Ctrl-Z ends the screen
      {"text\\\r\n!|c0F\r\n", {{"text\\", 1, 1}, {"!|c0F", 2, 1}}},  // plain text does not go on
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(joined_lines(c.bytes), c.lines) << c.bytes;
}

TEST(ScreenLineReader, KeepsTheLongestLineAndSaysWhereItWasCut) {
  EXPECT_EQ(joined_lines("!|abcdef\r\nxy\r\n", 6), (std::vector<Joined>{{"!|abcd", 1, 1, 1}, {"xy", 2, 1}}));
  EXPECT_EQ(joined_lines("!|abc\\\r\nd\\\r\nefg\r\n", 6), (std::vector<Joined>{{"!|abcd", 1, 3, 3}}));
  // A continuing backslash dropped at the kept length is no cut: it is no byte of the joined line.
  EXPECT_EQ(joined_lines("!|abcd\\\r\n\r\n", 6), (std::vector<Joined>{{"!|abcd", 1, 2}}));
  EXPECT_EQ(joined_lines("!|abc\\\r\nd\r\n", 6), (std::vector<Joined>{{"!|abcd", 1, 2}}));
}

TEST(ScreenLineReader, PlacesEveryByteOfAJoinedLineOnTheFilesLineAndColumn) {
  ScreenLineReader reader;
  for (const char c : std::string("!|c0F|L0\\\r\n00\\\n\\\r\n1010\r\n")) reader.take(c);
  ASSERT_TRUE(reader.line().lines == 4);
  const ScreenLine& line = reader.line();
  EXPECT_EQ(line.text, "!|c0F|L0001010");
  const std::pair<std::size_t, LinePlace> places[] = {
      {0, {1, 1}}, {7, {1, 8}}, {8, {2, 1}}, {9, {2, 2}}, {10, {4, 1}}, {13, {4, 4}}};
  for (const auto& [offset, place] : places) EXPECT_EQ(line.place(offset), place) << offset;
}

TEST(BareBang, ATextHoldingABareExclamationMarkIsDrawnAsTheEscapedOne) {
  Canvas bare(test_fonts());
  bare.draw_screen("!|c0F|@0A0AWho?!?\r\n");
  Canvas escaped(test_fonts());
  escaped.draw_screen("!|c0F|@0A0AWho?\\!?\r\n");
  Canvas none(test_fonts());
  none.draw_screen("!|c0F\r\n");
  EXPECT_NE(bare.pixels(), none.pixels()) << "the text is drawn";
  EXPECT_EQ(bare.pixels(), escaped.pixels()) << "with its \"!\"";
}

}  // namespace
}  // namespace tavolen::rip
