// DOS names on a Linux file system: splitting, case-blind lookup, and the failure numbers of errors.
#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "link_flipper.h"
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
      {dos("NODE1"), dir_ + "/node1", "is a directory, not a regular file"},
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

TEST_F(PosixFileSystemTest, AppendToADeviceIsRefusedAndToAMissingDirectory76) {
  auto append_failure = [&](const std::string& name) {
    try {
      files_.append_file(name, "entry\r\n");
    } catch (const RuntimeFailure& f) {
      return f.number;
    }
    return 0;
  };
  EXPECT_EQ(append_failure("C:\\dev\\full"), failure::path_file_access);
  EXPECT_EQ(append_failure(dos("NOWHERE/TAVOLEN.ERR")), failure::path_not_found);
}

// A tmpfs of a few pages mounted at `path` and filled up, unmounted when it goes; usable() is false
// where this user may not mount one.
class FullDisk {
 public:
  explicit FullDisk(const std::string& path) : path_(path) {
    if (::geteuid() != 0 || ::mkdir(path.c_str(), 0755) != 0) return;
    mounted_ = ::mount("tavolen-test", path.c_str(), "tmpfs", 0, "size=16k") == 0;
    if (!mounted_) return;
    int fd = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    char block[4096] = {};
    while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  ~FullDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool usable() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A full disk is failure 61, and the log the append created is removed again.
TEST_F(PosixFileSystemTest, AppendToAFullDiskIsFailure61AndLeavesNoEmptyLog) {
  FullDisk disk(dir_ + "/full");
  if (!disk.usable()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (root only)";
  try {
    files_.append_file(dos("full/KORVENDA.ERR"), "ERROR  62 Occured at  on \r\n");
    ADD_FAILURE() << "appended to a full disk";
  } catch (const RuntimeFailure& f) {
    EXPECT_EQ(f.number, failure::disk_full);
    EXPECT_EQ(f.looked_for, dir_ + "/full/KORVENDA.ERR");
  }
  struct stat info {};
  EXPECT_NE(::lstat((dir_ + "/full/KORVENDA.ERR").c_str(), &info), 0) << "an empty log was left behind";
}

// Runs `act` as the unprivileged user 65534 in a child process when this one is root (root is not
// refused by permissions), else here; returns what it returned, or -1 when the child could not drop.
int as_unprivileged_user(const std::function<int()>& act) {
  if (::geteuid() != 0) return act();
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(255);
    }
    ::_exit(act());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

TEST_F(PosixFileSystemTest, AReadOnlyDirectoryRefusesAppendWith70) {
  make_dir("locked");
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // the unprivileged user may reach it
  ASSERT_EQ(::chmod((dir_ + "/locked").c_str(), 0555), 0);
  int number = as_unprivileged_user([&] {
    try {
      files_.append_file(dos("LOCKED/TAVOLEN.ERR"), "x");
    } catch (const RuntimeFailure& f) {
      return f.number;
    }
    return 0;
  });
  if (number < 0) GTEST_SKIP() << "cannot act as an unprivileged user here";
  EXPECT_EQ(number, failure::permission_denied);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/locked/TAVOLEN.ERR"));
}

// Whatever is not a regular file is refused at once, named for what it is: a FIFO without a writer
// would hold a plain open for ever, a device or a FIFO with a writer would feed the door without end.
TEST_F(PosixFileSystemTest, OnlyRegularFilesAreReadOrAppendedTo) {
  ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0644), 0);
  make_dir("dir");
  struct Case {
    std::string name;
    std::string detail;
  };
  const Case cases[] = {
      {dos("pipe"), "is a FIFO (named pipe), not a regular file"},
      {dos("dir"), "is a directory, not a regular file"},
      {"C:\\dev\\null", "is a character device, not a regular file"},
      {"C:\\dev\\zero", "is a character device, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool append : {false, true}) {
      try {
        if (append) files_.append_file(c.name, "entry\r\n");
        else files_.open_for_reading(c.name);
        ADD_FAILURE() << (append ? "appended" : "opened");
      } catch (const RuntimeFailure& f) {
        EXPECT_EQ(f.number, failure::path_file_access);
        EXPECT_EQ(f.detail, c.detail);
      }
    }
  }
}

// A link planted in a log's place is not written through: the file it points at is left as it was.
TEST_F(PosixFileSystemTest, AnAppendDoesNotFollowALink) {
  write("target", "untouched");
  ASSERT_EQ(::symlink((dir_ + "/target").c_str(), (dir_ + "/KORVENDA.ERR").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/nothing").c_str(), (dir_ + "/TAVOLEN.ERR").c_str()), 0);
  for (const char* log : {"KORVENDA.ERR", "TAVOLEN.ERR"}) {
    SCOPED_TRACE(log);
    try {
      files_.append_file(dos(log), "entry\r\n");
      ADD_FAILURE() << "appended through a link";
    } catch (const RuntimeFailure& f) {
      EXPECT_EQ(f.number, failure::path_file_access);
      EXPECT_EQ(f.detail, "is a symbolic link, which the door does not write through");
      EXPECT_EQ(f.looked_for, dir_ + "/" + log);
    }
  }
  EXPECT_EQ(content_of("target"), "untouched");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/nothing"));
}

// The gallery is the working directory: names from the root, with a ".." step, or through a link that
// points out are outside, whether the kernel resolves beneath the directory or the door looks where
// the file is; links that stay inside work either way.
TEST_F(PosixFileSystemTest, GalleryNamesStayInsideTheWorkingDirectory) {
  make_dir("gallery");
  make_dir("gallery/sub");
  make_dir("secret");
  const std::string gallery = dir_ + "/gallery";
  write("secret/passwd", "outside bytes");
  write("gallery/inside.rip", "inside");
  write("gallery/sub/deep.rip", "deep");
  write("gallery/.hidden", "hidden");
  ASSERT_EQ(::mkfifo((gallery + "/pipe.rip").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("sub/deep.rip", (gallery + "/inlink.rip").c_str()), 0);
  ASSERT_EQ(::symlink((gallery + "/inside.rip").c_str(), (gallery + "/abslink.rip").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (gallery + "/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/secret/passwd").c_str(), (gallery + "/outlink.rip").c_str()), 0);
  ASSERT_EQ(::symlink("../secret/passwd", (gallery + "/uplink.rip").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/secret").c_str(), (gallery + "/outdir").c_str()), 0);
  struct Case {
    std::string name;
    FileKind kind;
    std::string content;  // what a gallery open reads; empty when it raises
    int failure;
  };
  const Case cases[] = {
      {"inside.rip", FileKind::normal, "inside", 0},
      {"SUB\\DEEP.RIP", FileKind::normal, "deep", 0},
      {"./sub/deep.rip", FileKind::normal, "deep", 0},
      {"inlink.rip", FileKind::normal, "deep", 0},
      {"abslink.rip", FileKind::normal, "inside", 0},
      {"DIRLINK\\deep.rip", FileKind::normal, "deep", 0},
      {dir_ + "/secret/passwd", FileKind::outside, "", failure::file_not_found},
      {gallery + "/inside.rip", FileKind::outside, "", failure::file_not_found},
      {"C:INSIDE.RIP", FileKind::outside, "", failure::file_not_found},
      {"..\\secret\\passwd", FileKind::outside, "", failure::file_not_found},
      {"sub\\..\\inside.rip", FileKind::outside, "", failure::file_not_found},
      {"outlink.rip", FileKind::outside, "", failure::file_not_found},
      {"uplink.rip", FileKind::outside, "", failure::file_not_found},
      {"outdir\\passwd", FileKind::outside, "", failure::file_not_found},
      {"missing.rip", FileKind::missing, "", failure::file_not_found},
      {"sub", FileKind::directory, "", failure::path_file_access},
      {"pipe.rip", FileKind::other, "", failure::path_file_access},
      {".hidden", FileKind::hidden, "hidden", 0},
  };
  char previous[PATH_MAX];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(gallery.c_str()), 0);
  for (bool kernel : {true, false}) {
    PosixFileSystem files(kernel);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (kernel ? " (openat2)" : " (looked at)"));
      EXPECT_EQ(files.gallery_file_kind(c.name), c.kind);
      try {
        std::unique_ptr<ReadableFile> file = files.open_gallery_file(c.name);
        std::string content(64, '\0');
        content.resize(file->read(content.data(), content.size()));
        EXPECT_EQ(content, c.content);
        EXPECT_EQ(c.failure, 0);
      } catch (const RuntimeFailure& f) {
        EXPECT_EQ(f.number, c.failure) << f.detail;
        if (c.kind == FileKind::outside) {
          EXPECT_EQ(f.detail, "leads outside the gallery directory " + gallery);
        }
      }
    }
  }
  ASSERT_EQ(::chdir(previous), 0);
}

// A screen's link flipped all the while between a FIFO outside the gallery and a screen inside, both
// absolute (which the kernel's beneath-resolution refuses, so every open takes the second way), and
// looked at and opened again and again with and without openat2: the FIFO is never opened (its writer
// stays blocked), a look followed by an open always gives the screen looked at, and an open alone
// gives the screen or a screen that is not there.
TEST_F(PosixFileSystemTest, AFlippingLinkNeverOpensWhatLiesOutside) {
  make_dir("gallery");
  const std::string gallery = dir_ + "/gallery";
  write("gallery/inside.rip", "inside");
  testing::FifoWatch fifo(dir_ + "/outside.fifo");
  ASSERT_TRUE(fifo.made());
  ASSERT_EQ(::symlink((gallery + "/inside.rip").c_str(), (gallery + "/flip.rip").c_str()), 0);
  char previous[PATH_MAX];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(gallery.c_str()), 0);
  std::map<std::string, int> seen;  // what each look and open gave
  {
    testing::LinkFlipper flipper(gallery + "/flip.rip", gallery + "/inside.rip", dir_ + "/outside.fifo");
    for (bool kernel : {true, false}) {
      PosixFileSystem files(kernel);
      for (int round = 0; round < 2000; ++round) {
        const bool look_first = round % 2 == 0;
        const FileKind kind = look_first ? files.gallery_file_kind("flip.rip") : FileKind::normal;
        if (kind != FileKind::normal) {
          ++seen[kind == FileKind::outside ? "looked: outside" : "looked: other"];
          continue;
        }
        try {
          std::unique_ptr<ReadableFile> file = files.open_gallery_file("flip.rip");
          std::string content(64, '\0');
          content.resize(file->read(content.data(), content.size()));
          ++seen[content == "inside" ? "read: inside" : "read: " + content];
        } catch (const RuntimeFailure& f) {
          ++seen[(look_first ? "looked, then failed " : "failed ") + std::to_string(f.number)];
        }
      }
    }
    EXPECT_GT(flipper.flips(), 100);
  }
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_FALSE(fifo.opened_by_another()) << "the FIFO outside was opened";
  for (const auto& [what, count] : seen) {
    EXPECT_TRUE(what == "read: inside" || what == "looked: outside" || what == "failed 53") << what << " " << count;
  }
  EXPECT_GT(seen["read: inside"], 0);
}

// Where /proc is not mounted (a chroot without it), a screen is opened by its name once more, by the
// kernel beneath the gallery alone, and only when it is the file looked at: a screen and a relative
// link inside still work, an absolute link is a screen that is not there, and the FIFO outside a
// flipping link leads to is never opened. Runs in a child with a mount namespace of its own (root only).
TEST_F(PosixFileSystemTest, WithoutProcAScreenIsStillOpenedOnlyWhenItIsTheOneLookedAt) {
  make_dir("gallery");
  const std::string gallery = dir_ + "/gallery";
  write("gallery/inside.rip", "inside");
  ASSERT_EQ(::symlink("inside.rip", (gallery + "/rellink.rip").c_str()), 0);
  ASSERT_EQ(::symlink((gallery + "/inside.rip").c_str(), (gallery + "/abslink.rip").c_str()), 0);
  ASSERT_EQ(::symlink("inside.rip", (gallery + "/flip.rip").c_str()), 0);
  // The child is forked while this process has a single thread, and starts its own threads (the FIFO's
  // watch, the flipper) itself: a thread of the parent caught in the middle of its start at the fork
  // would leave the sanitizers' thread registry locked in the child for ever.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status: 0 as expected, 1 to 6 the case that went wrong, 77 when /proc cannot be hidden.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tavolen-no-proc", "/proc", "tmpfs", 0, "size=16k") != 0 || ::chdir(gallery.c_str()) != 0) {
      ::_exit(77);
    }
    testing::FifoWatch fifo(dir_ + "/outside.fifo");
    if (!fifo.made()) ::_exit(6);
    PosixFileSystem files;
    auto content = [&files](const char* name) -> std::string {
      try {
        std::unique_ptr<ReadableFile> file = files.open_gallery_file(name);
        std::string bytes(64, '\0');
        bytes.resize(file->read(bytes.data(), bytes.size()));
        return bytes;
      } catch (const RuntimeFailure& f) {
        return "failure " + std::to_string(f.number);
      }
    };
    if (content("inside.rip") != "inside") ::_exit(1);
    if (content("rellink.rip") != "inside") ::_exit(2);
    if (content("abslink.rip") != "failure 53") ::_exit(3);
    {
      testing::LinkFlipper flipper(gallery + "/flip.rip", "inside.rip", "../outside.fifo");
      for (int round = 0; round < 2000; ++round) {
        const FileKind kind = files.gallery_file_kind("flip.rip");
        if (kind != FileKind::normal && kind != FileKind::outside) ::_exit(4);
        const std::string got = kind == FileKind::normal ? content("flip.rip") : "inside";
        if (got != "inside" && got != "failure 53") {
          std::fprintf(stderr, "flip.rip: %s\n", got.c_str());
          ::_exit(5);
        }
      }
    }
    if (fifo.opened_by_another()) ::_exit(6);  // the FIFO outside was opened
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "/proc cannot be hidden here (root only)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the case that went wrong (6: the FIFO outside was made or opened)";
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

// The gallery's writes: whole or not at all, beside the screen only, whatever happens to the way there.
class GalleryWriteTest : public PosixFileSystemTest {
 protected:
  void SetUp() override {
    PosixFileSystemTest::SetUp();
    ASSERT_NE(::getcwd(previous_, sizeof previous_), nullptr);
    make_dir("gallery");
    make_dir("outside");
    ASSERT_EQ(::chdir((dir_ + "/gallery").c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(previous_), 0);
    PosixFileSystemTest::TearDown();
  }
  // The failure number that writing `name` raises, 0 for none.
  int write_failure(const std::string& name, const std::string& bytes, bool replace) {
    try {
      files_.write_gallery_file(name, bytes, replace);
    } catch (const RuntimeFailure& f) {
      return f.number;
    }
    return 0;
  }
  // The names in a folder of the test's directory.
  std::set<std::string> names_in(const std::string& relative) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ + "/" + relative)) {
      names.insert(entry.path().lexically_relative(dir_ + "/" + relative).string());
    }
    return names;
  }

  char previous_[PATH_MAX] = {};
};

TEST_F(GalleryWriteTest, WritesTheWholeFileBesideItsFolderAndReplacesOnlyWhenAsked) {
  make_dir("gallery/ART");
  EXPECT_EQ(write_failure("art\\copy.rip", "first", false), 0);
  EXPECT_EQ(content_of("gallery/ART/copy.rip"), "first") << "the folder found without regard to case";
  EXPECT_EQ(write_failure("ART\\COPY.RIP", "second", false), failure::path_file_access);
  EXPECT_EQ(content_of("gallery/ART/copy.rip"), "first");
  EXPECT_EQ(write_failure("ART\\COPY.RIP", "third", true), 0);
  EXPECT_EQ(content_of("gallery/ART/copy.rip"), "third");
  EXPECT_EQ(names_in("gallery"), (std::set<std::string>{"ART", "ART/copy.rip"})) << "no temporary file is left";
}

TEST_F(GalleryWriteTest, NeverWritesOutsideNorThroughALink) {
  make_dir("gallery/real");
  ASSERT_EQ(::symlink((dir_ + "/outside").c_str(), (dir_ + "/gallery/out").c_str()), 0);
  ASSERT_EQ(::symlink("real", (dir_ + "/gallery/inner").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/outside/target").c_str(), (dir_ + "/gallery/real/planted.rip").c_str()), 0);
  struct Case {
    std::string name;
    bool replace;
    int failure;
  };
  const Case cases[] = {
      {"out\\x.rip", false, failure::path_file_access},       // a folder that is a link out
      {"inner\\x.rip", false, failure::path_file_access},     // a link even to a folder inside
      {"..\\outside\\x.rip", false, failure::file_not_found},
      {"C:" + dir_ + "\\outside\\x.rip", false, failure::file_not_found},
      {"real\\planted.rip", false, failure::path_file_access},  // a link in the file's place stays
      {"missing\\x.rip", false, failure::path_not_found},
  };
  for (const Case& c : cases) EXPECT_EQ(write_failure(c.name, "x", c.replace), c.failure) << c.name;
  EXPECT_EQ(names_in("outside"), std::set<std::string>{});
  // A planted link is refused even where the file would be replaced: the sysop hears of it, and the
  // file it points to is never written.
  EXPECT_EQ(write_failure("real\\planted.rip", "mine", true), failure::path_file_access);
  EXPECT_EQ(names_in("outside"), std::set<std::string>{});
}

// A folder swapped for a link to outside (one atomic exchange, again and again) while the writes go on:
// every write lands in the real folder or fails, and nothing ever appears outside.
TEST_F(GalleryWriteTest, AFolderSwappedForALinkAtEachWriteNeverSendsTheFileOutside) {
  make_dir("gallery/a");
  ASSERT_EQ(::symlink((dir_ + "/outside").c_str(), (dir_ + "/gallery/b").c_str()), 0);
  const std::string big(4 << 20, 'x');
  std::atomic<bool> done{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!done) {
      if (::renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int written = 0;
  int refused = 0;
  for (int i = 0; i < 200; ++i) {
    const int number = write_failure("a\\EVIL.SH", big, false);
    (number == 0 ? written : refused) += 1;
    EXPECT_TRUE(number == 0 || number == failure::path_file_access || number == failure::path_not_found) << number;
    ::unlink("a/EVIL.SH");
    ::unlink("b/EVIL.SH");  // the real folder may have the name b now; through the link there is nothing
    ASSERT_EQ(names_in("outside"), std::set<std::string>{}) << "after write " << i;
  }
  done = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(written, 0) << "the writes that found the real folder went through";
  EXPECT_GT(refused, 0) << "the writes that met the link were refused";
}

// A write that cannot be whole (a full disk) leaves nothing, not even its temporary file; once there is
// room again, the same write goes through.
TEST_F(GalleryWriteTest, AFailedWriteLeavesNothingAndTheNextOneWorks) {
  FullDisk disk(dir_ + "/gallery/full");
  if (!disk.usable()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (root only)";
  const std::string big(8 * 1024, 'x');  // more than the full disk takes, less than the whole of it
  EXPECT_EQ(write_failure("full\\COPY.RIP", big, false), failure::disk_full);
  EXPECT_EQ(names_in("gallery/full"), std::set<std::string>{"filler"});
  ASSERT_EQ(::unlink("full/filler"), 0);
  EXPECT_EQ(write_failure("full\\COPY.RIP", big, false), 0);
  EXPECT_TRUE(content_of("gallery/full/COPY.RIP") == big);
  EXPECT_EQ(names_in("gallery/full"), std::set<std::string>{"COPY.RIP"});
}

}  // namespace
}  // namespace tavolen
