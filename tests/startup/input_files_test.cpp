// The configuration file and the drop file, read over files in memory.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "platform/failure.h"
#include "startup/config_file.h"
#include "startup/drop_file.h"

namespace tavolen {
namespace {

// Blanks around the first line go, its letters become capitals, and a backslash is added unless
// one already ends it. A tab is not trimmed, so "\tnode" gives "\tNODE\", and a forward slash does
// not count as the ending, so "/srv/bbs/" gives "/SRV/BBS/\". An empty line gives a bare "\".
TEST(ConfigFile, FirstLineBecomesTheDropDirectory) {
  struct Case {
    std::string content;
    const char* directory;
  };
  const Case cases[] = {
      {"  c:\\bbs\\node1  \r\nx\r\n", "C:\\BBS\\NODE1\\"},
      {"C:\\BBS\\\r\nx\r\n", "C:\\BBS\\"},
      {"d:\r\nx\r\n", "D:\\"},
      {"/srv/bbs/\r\nx\r\n", "/SRV/BBS/\\"},
      {"\r\nx\r\n", "\\"},
      {"\tnode\r\nx\r\nthird\r\nfourth\r\n", "\tNODE\\"},
      {"c:\\bbs\nx\n", "C:\\BBS\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    fake::FakePlatform fake;
    fake.files.add("NODE.CFG", c.content);
    Door door(fake.platform);
    EXPECT_EQ(read_config_file(door, "  node.cfg  "), c.directory);
  }
}

// A file that holds just the directory still fails, because a second line is read as well, though
// the result comes from the first.
TEST(ConfigFile, OneLineIsFailure62AndAMissingFile53) {
  fake::FakePlatform fake;
  fake.files.add("ONE.CFG", "C:\\BBS\\NODE1\r\n");
  Door door(fake.platform);
  for (auto [name, number] : {std::pair{"ONE.CFG", 62}, std::pair{"NONE.CFG", 53}}) {
    try {
      read_config_file(door, name);
      ADD_FAILURE() << name;
    } catch (const RuntimeFailure& failure) {
      EXPECT_EQ(failure.number, number);
    }
  }
}

TEST(DropFile, LinesAreKeptExactlyAsRead) {
  for (const char* line_end : {"\r\n", "\n", "\r"}) {
    std::string content;
    for (int i = 1; i <= 52; ++i) content += (i == 10 ? std::string(" Ada  Quill  ") : "line " + std::to_string(i)) + line_end;
    fake::FakePlatform fake;
    fake.files.add("C:\\NODE\\DOOR.SYS", content);
    Door door(fake.platform);
    read_drop_file(door, "C:\\NODE\\");
    EXPECT_EQ(door.drop_file_lines[10], " Ada  Quill  ");
    EXPECT_EQ(door.drop_file_lines[35], "line 35");
  }
}

}  // namespace
}  // namespace tavolen
