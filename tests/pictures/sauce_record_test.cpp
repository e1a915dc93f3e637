// The SAUCE record at a screen's end: its fields trimmed, its comment block, a record that is not one.
#include "pictures/sauce_record.h"

#include <gtest/gtest.h>

#include <string>

namespace tavolen {
namespace {

// A field of `width` bytes: `text` padded with `pad`.
std::string padded(std::string text, std::size_t width, char pad = ' ') {
  text.resize(width, pad);
  return text;
}

// A 128-byte record with these texts and `comments` comment lines announced.
std::string record(const std::string& title, const std::string& author, int comments = 0, char pad = ' ') {
  std::string out = "SAUCE00" + padded(title, 35, pad) + padded(author, 20, pad) + padded("ACiD", 20, pad) + "19960901";
  out.resize(104, '\0');
  out += static_cast<char>(comments);
  out.resize(128, '\0');
  return out;
}

TEST(SauceRecord, ReadsTheFieldsOfTheLast128BytesTrimmed) {
  const std::string screen = "!|c0F|#|#|#\r\n\x1a";
  const auto sauce = read_sauce_record(screen + record("The Ghetto", "Black Guard"));
  ASSERT_TRUE(sauce);
  EXPECT_EQ(*sauce, (SauceRecord{"The Ghetto", "Black Guard", "ACiD", "19960901", {}}));
  const auto nul_padded = read_sauce_record(record("  Razor 1911", "PhazeOne", 0, '\0'));
  ASSERT_TRUE(nul_padded);
  EXPECT_EQ(nul_padded->title, "Razor 1911");
  EXPECT_EQ(nul_padded->author, "PhazeOne");
}

TEST(SauceRecord, ReadsTheCommentBlockItAnnouncesWhenItIsThereWhole) {
  const std::string block = "COMNT" + padded("first line", 64) + padded("second", 64);
  const auto sauce = read_sauce_record("art" + block + record("T", "A", 2));
  ASSERT_TRUE(sauce);
  EXPECT_EQ(sauce->comments, (std::vector<std::string>{"first line", "second"}));
  // A block cut off by the tail, or without its mark, gives the record without comments.
  EXPECT_EQ(read_sauce_record(block.substr(10) + record("T", "A", 2))->comments, std::vector<std::string>{});
  EXPECT_EQ(read_sauce_record(padded("", 133) + record("T", "A", 2))->comments, std::vector<std::string>{});
}

TEST(SauceRecord, PassesOverUpToTwoLineEndsAfterTheRecord) {
  EXPECT_EQ(read_sauce_record(record("T", "A") + "\n")->title, "T");
  EXPECT_EQ(read_sauce_record(record("T", "A") + "\r\n")->title, "T");
  EXPECT_FALSE(read_sauce_record(record("T", "A") + "\r\n\n"));
  EXPECT_FALSE(read_sauce_record(record("T", "A") + "x"));
}

TEST(SauceRecord, NoRecordWhereTheTailIsShortOrHoldsNone) {
  EXPECT_FALSE(read_sauce_record(""));
  EXPECT_FALSE(read_sauce_record(record("T", "A").substr(1)));
  EXPECT_FALSE(read_sauce_record(std::string(300, 'x')));
  std::string other_version = record("T", "A");
  other_version[6] = '1';
  EXPECT_FALSE(read_sauce_record(other_version));
}

}  // namespace
}  // namespace tavolen
