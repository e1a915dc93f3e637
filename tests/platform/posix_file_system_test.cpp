// DOS names on a Linux file system: splitting, case-blind lookup, and the failure numbers of errors.
#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/failure.h"

namespace tavolen {
namespace {

struct SplitCase {
  std::string name;
  std::optional<DosPath> expected;
};

TEST(DosName, SplitsAtBackslashesAndTakesADriveForTheRoot) {
  const SplitCase cases[] = {
      {"C:\\BBS\\NODE1\\DOOR.SYS", DosPath{true, {"BBS", "NODE1", "DOOR.SYS"}}},
      {"c:\\DOOR.SYS", DosPath{true, {"DOOR.SYS"}}},
      {"C:", DosPath{true, {}}},
      {"C:\\", DosPath{true, {}}},
      {"D:NODE1\\X", DosPath{true, {"NODE1", "X"}}},
      {"\\BBS\\X", DosPath{true, {"BBS", "X"}}},
      {"FILELIST.DAT", DosPath{false, {"FILELIST.DAT"}}},
      {"SCREENS\\A.RIP", DosPath{false, {"SCREENS", "A.RIP"}}},
      {"NODE1\\\\DOOR.SYS\\", DosPath{false, {"NODE1", "DOOR.SYS"}}},
      {"/home/bbs/node1/", DosPath{true, {"home", "bbs", "node1"}}},
      {"1:X", DosPath{false, {"1:X"}}},
      {"", std::nullopt},
      {std::string("A\0B", 3), std::nullopt},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(split_dos_name(c.name), c.expected) << c.name;
}

// A fresh directory under /tmp, removed with everything in it at the end.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavolen-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ::chmod(dir_.c_str(), 0700);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // The DOS name of `relative` (slashes) inside the directory, drive letter and backslashes included.
  std::string dos(const std::string& relative) const {
    std::string name = "C:" + dir_ + "/" + relative;
    for (char& c : name) if (c == '/') c = '\\';
    return name;
  }
  void write(const std::string& relative, const std::string& content) const {
    std::ofstream(dir_ + "/" + relative, std::ios::binary) << content;
  }
  std::string content_of(const std::string& relative) const {
    std::ifstream in(dir_ + "/" + relative, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void make_dir(const std::string& relative) const { ASSERT_EQ(::mkdir((dir_ + "/" + relative).c_str(), 0755), 0); }
  // The failure number that reading `dos_name` raises, 0 for none.
  int read_failure(const std::string& dos_name) {
    try {
      files_.read_file(dos_name);
    } catch (const RuntimeFailure& f) {
      return f.number;
    }
    return 0;
  }

  std::string dir_;
  PosixFileSystem files_;
};

TEST_F(PosixFileSystemTest, ReadsTheWholeFileThroughADosName) {
  make_dir("node1");
  write("node1/door.sys", std::string("COM1:\r\n\0\x1a\xff tail", 14));
  EXPECT_EQ(files_.read_file(dos("NODE1/DOOR.SYS")), std::string("COM1:\r\n\0\x1a\xff tail", 14));
  EXPECT_EQ(files_.read_file(dos("node1/door.sys")), std::string("COM1:\r\n\0\x1a\xff tail", 14));
}

TEST_F(PosixFileSystemTest, AnExactMatchWinsOverOneThatDiffersInCase) {
  write("DOOR.SYS", "upper");
  write("door.sys", "lower");
  write("Door.sys", "mixed");
  EXPECT_EQ(files_.read_file(dos("door.sys")), "lower");
  EXPECT_EQ(files_.read_file(dos("Door.sys")), "mixed");
  EXPECT_EQ(files_.read_file(dos("DOOR.SYS")), "upper");
  EXPECT_EQ(files_.read_file(dos("DoOr.SyS")), "upper");  // the first in byte order
}

// A name that exists as written is used as written; otherwise its upper-case spelling, otherwise the
// first spelling in byte order.
TEST_F(PosixFileSystemTest, ANameThatExistsAsWrittenIsUsedAsWritten) {
  struct Case {
    std::vector<std::string> directories;
    std::string looked_for;
    std::string found;
  };
  const Case cases[] = {
      {{"node1", "Node1"}, "node1", "node1"},
      {{"node1", "Node1"}, "Node1", "Node1"},
      {{"node1", "Node1"}, "NODE1", "Node1"},
      {{"node1", "Node1"}, "nODE1", "Node1"},
      {{"node1", "Node1", "NODE1"}, "node1", "node1"},
      {{"node1", "Node1", "NODE1"}, "nOdE1", "NODE1"},
      {{"node1", "noDE1"}, "NODE1", "noDE1"},
      {{"node1"}, "NODE1", "node1"},
  };
  int round = 0;
  for (const Case& c : cases) {
    std::string base = "round" + std::to_string(++round);
    make_dir(base);
    for (const std::string& directory : c.directories) {
      make_dir(base + "/" + directory);
      write(base + "/" + directory + "/DOOR.SYS", directory);
    }
    EXPECT_EQ(files_.read_file(dos(base + "/" + c.looked_for + "/DOOR.SYS")), c.found) << c.looked_for;
  }
}

// What failed, as the door looked for it on Linux, and the system's own reason.
TEST_F(PosixFileSystemTest, FailuresSayWhereAndWhy) {
  make_dir("node1");
  struct Case {
    std::string name;
    std::string looked_for;
    std::string detail;
  };
  const Case cases[] = {
      {dos("NODE1/DOOR.SYS"), dir_ + "/node1/DOOR.SYS", "No such file or directory"},
      {dos("NODE2/DOOR.SYS"), dir_ + "/NODE2/DOOR.SYS", "No such file or directory"},
      {dos("NODE1"), dir_ + "/node1", "Is a directory"},
      {"nothere.cfg", dir_ + "/nothere.cfg", "No such file or directory"},
      {"sub\\Door.Sys", dir_ + "/sub/Door.Sys", "No such file or directory"},
      {"", "", "not a usable file name"},
  };
  char previous[PATH_MAX];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  for (const Case& c : cases) {
    try {
      files_.open_for_reading(c.name);
      ADD_FAILURE() << c.name << " opened";
    } catch (const RuntimeFailure& f) {
      EXPECT_EQ(f.looked_for, c.looked_for) << c.name;
      EXPECT_EQ(f.detail, c.detail) << c.name;
    }
  }
  try {
    files_.append_file(dos("NOWHERE/TAVOLEN.ERR"), "x");
    ADD_FAILURE() << "appended";
  } catch (const RuntimeFailure& f) {
    EXPECT_EQ(f.looked_for, dir_ + "/NOWHERE/TAVOLEN.ERR");
    EXPECT_EQ(f.detail, "No such file or directory");
  }
  ASSERT_EQ(::chdir(previous), 0);
}

TEST_F(PosixFileSystemTest, FailuresCarryTheDoorsNumbers) {
  make_dir("node1");
  write("node1/x", "x");
  struct Case {
    std::string name;
    int failure;
  };
  const Case cases[] = {
      {dos("NODE1/MISSING.DAT"), failure::file_not_found},
      {dos("NODE2/DOOR.SYS"), failure::path_not_found},
      {dos("NODE1/X/Y"), failure::path_not_found},
      {dos("NODE1"), failure::path_file_access},
      {dos(std::string(300, 'A')), failure::bad_file_name},
      {"", failure::bad_file_name},
      {std::string("A\0B", 3), failure::bad_file_name},
  };
  for (const Case& c : cases) EXPECT_EQ(read_failure(c.name), c.failure) << c.name;
}

TEST_F(PosixFileSystemTest, AppendCreatesThenAddsAtTheEnd) {
  files_.append_file(dos("KORVENDA.ERR"), "first\r\n");
  files_.append_file(dos("korvenda.err"), "second\r\n");
  EXPECT_EQ(content_of("KORVENDA.ERR"), "first\r\nsecond\r\n");
  struct stat info {};
  ASSERT_EQ(::stat((dir_ + "/KORVENDA.ERR").c_str(), &info), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
}

TEST_F(PosixFileSystemTest, AppendToAFullDiskIsFailure61AndToAMissingDirectory76) {
  auto append_failure = [&](const std::string& name) {
    try {
      files_.append_file(name, "entry\r\n");
    } catch (const RuntimeFailure& f) {
      return f.number;
    }
    return 0;
  };
  EXPECT_EQ(append_failure("C:\\dev\\full"), failure::disk_full);
  EXPECT_EQ(append_failure(dos("NOWHERE/TAVOLEN.ERR")), failure::path_not_found);
}

TEST_F(PosixFileSystemTest, AReadOnlyDirectoryRefusesAppendWith70) {
  if (::geteuid() == 0) GTEST_SKIP() << "root is not refused by permissions";
  make_dir("locked");
  ASSERT_EQ(::chmod((dir_ + "/locked").c_str(), 0500), 0);
  try {
    files_.append_file(dos("LOCKED/TAVOLEN.ERR"), "x");
    FAIL() << "append succeeded";
  } catch (const RuntimeFailure& f) {
    EXPECT_EQ(f.number, failure::permission_denied);
  }
}

TEST_F(PosixFileSystemTest, NormalFileExistsOnlyForVisibleRegularFiles) {
  make_dir("screens");
  write("screens/a.rip", "x");
  write("screens/.hidden", "x");
  ASSERT_EQ(::symlink((dir_ + "/screens/a.rip").c_str(), (dir_ + "/screens/link.rip").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/nothing").c_str(), (dir_ + "/screens/dangling.rip").c_str()), 0);
  struct Case {
    std::string name;
    bool exists;
  };
  const Case cases[] = {
      {dos("SCREENS/A.RIP"), true},   {dos("screens/a.rip"), true},   {dos("SCREENS/LINK.RIP"), true},
      {dos("SCREENS"), false},        {dos("SCREENS/.HIDDEN"), false}, {dos("SCREENS/B.RIP"), false},
      {dos("SCREENS/DANGLING.RIP"), false}, {dos("NONE/A.RIP"), false}, {"", false},
      {std::string("A\0B", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(files_.normal_file_exists(c.name), c.exists) << c.name;
}

TEST_F(PosixFileSystemTest, FileKindTellsWhatANameStandsFor) {
  make_dir("screens");
  write("screens/a.rip", "x");
  write("screens/.hidden", "x");
  ASSERT_EQ(::mkfifo((dir_ + "/screens/pipe.rip").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((dir_ + "/nothing").c_str(), (dir_ + "/screens/dangling.rip").c_str()), 0);
  struct Case {
    std::string name;
    FileKind kind;
  };
  const Case cases[] = {
      {dos("screens/A.RIP"), FileKind::normal},      {dos("SCREENS/.HIDDEN"), FileKind::hidden},
      {dos("SCREENS"), FileKind::directory},         {dos("SCREENS/PIPE.RIP"), FileKind::other},
      {dos("SCREENS/DANGLING.RIP"), FileKind::missing}, {dos("SCREENS/B.RIP"), FileKind::missing},
      {std::string("A\0B", 3), FileKind::missing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files_.file_kind(c.name), c.kind) << c.name;
    EXPECT_EQ(files_.normal_file_exists(c.name), c.kind == FileKind::normal) << c.name;
  }
}

}  // namespace
}  // namespace tavolen
