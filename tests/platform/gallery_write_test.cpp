// Writing a gallery file on the disk: whole or not at all, never over a file without leave, never
// through a link, nothing left behind but the file; and the gallery's entries and a file's tail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/failure.h"
#include "platform/posix_file_system.h"
#include "temp_dir.h"

namespace tavolen {
namespace {

namespace fs = std::filesystem;

// The gallery a test writes in, made the working directory for the test's length.
class GalleryWrite : public ::testing::Test {
 protected:
  // The old working directory is saved before anything changes, so TearDown can return to it. The
  // folder "elsewhere" lies beside the gallery, as the place a name might wrongly lead to.
  void SetUp() override {
    ASSERT_NE(::getcwd(previous_, sizeof previous_), nullptr);
    fs::create_directories(dir_.path() / "gallery");
    fs::create_directories(dir_.path() / "elsewhere");
    ASSERT_EQ(::chdir((dir_.path() / "gallery").c_str()), 0);
  }
  // Runs before the fixture's members are destroyed, so the process has left the temporary folder
  // by the time dir_ goes.
  void TearDown() override { ASSERT_EQ(::chdir(previous_), 0); }

  // A file that cannot be opened gives an empty string, so comparing with expected text fails for
  // a missing file too.
  static std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The iterator leaves out "." and ".." but lists other dot names, so a hidden temporary file
  // would show up in the set.
  static std::set<std::string> names_in(const fs::path& path) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename().string());
    return names;
  }
  // The failure the write raises, or nothing when it wrote.
  std::optional<RuntimeFailure> failure_of(std::string_view name, bool replace) {
    // The bytes written are "new", which the tests look for afterwards. An exception of another
    // type is not caught here and fails the test.
    try {
      files_.write_gallery_file(name, "new", replace);
    } catch (const RuntimeFailure& failure) {
      return failure;
    }
    return std::nullopt;
  }

  testing_support::TempDir dir_{"tavolen-gallery-write"};
  PosixFileSystem files_;
  char previous_[PATH_MAX]{};
};

TEST_F(GalleryWrite, WritesTheFileWholeAndLeavesNoTemporaryName) {
  // The carriage return and line feed must come through unchanged, and the hundred thousand bytes
  // after them make a write that stopped early show.
  const std::string bytes = std::string("A.RIP         A\r\n") + std::string(100000, 'x');
  files_.write_gallery_file("FILELIST.DAT", bytes, false);
  EXPECT_EQ(bytes_of("FILELIST.DAT"), bytes);
  EXPECT_EQ(names_in("."), std::set<std::string>{"FILELIST.DAT"});
  fs::create_directory("ART");
  // The backslash in a gallery name parts folder from file: ART\LIST.DAT must land at
  // ART/LIST.DAT. The folder is then searched for leftovers as well.
  files_.write_gallery_file("ART\\LIST.DAT", "in a folder", false);
  EXPECT_EQ(bytes_of("ART/LIST.DAT"), "in a folder");
  EXPECT_EQ(names_in("ART"), std::set<std::string>{"LIST.DAT"});
}

TEST_F(GalleryWrite, AnExistingFileIsKeptUnlessReplacing) {
  std::ofstream("FILELIST.DAT") << "old";
  const auto refused = failure_of("FILELIST.DAT", false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->detail, "is there already, and the door writes no file over another");
  EXPECT_EQ(bytes_of("FILELIST.DAT"), "old");
  EXPECT_FALSE(failure_of("FILELIST.DAT", true));
  EXPECT_EQ(bytes_of("FILELIST.DAT"), "new");
  EXPECT_EQ(names_in("."), std::set<std::string>{"FILELIST.DAT"});
}

TEST_F(GalleryWrite, NoLinkIsFollowedAndNoNameLeadsOut) {
  const fs::path outside = dir_.path() / "elsewhere";
  std::ofstream(outside / "TARGET") << "kept";
  // Two kinds of link are laid: one as the file's own name, and one as a folder on the way to it.
  // Both point outside the gallery.
  fs::create_symlink(outside / "TARGET", "FILELIST.DAT");
  fs::create_directory_symlink(outside, "OUT");
  struct Case {
    std::string name;
    int number;
  };
  // A link anywhere in the name is an access error, a name that climbs out or starts at the root
  // is simply not found, and an empty name is a bad name.
  const Case cases[] = {{"FILELIST.DAT", failure::path_file_access},
                        {"OUT\\FILELIST.DAT", failure::path_file_access},
                        {"..\\elsewhere\\NEW", failure::file_not_found},
                        {outside.string() + "/NEW", failure::file_not_found},
                        {"", failure::bad_file_name}};
  for (const Case& c : cases) {
    // Leave to replace a file must not become leave to write through a link, so each name has to
    // fail with the same number both ways.
    for (bool replace : {false, true}) {
      const auto failure = failure_of(c.name, replace);
      ASSERT_TRUE(failure) << c.name;
      EXPECT_EQ(failure->number, c.number) << c.name;
    }
  }
  EXPECT_EQ(bytes_of(outside / "TARGET"), "kept");
  EXPECT_EQ(names_in(outside), std::set<std::string>{"TARGET"});
  EXPECT_EQ(names_in("."), (std::set<std::string>{"FILELIST.DAT", "OUT"}));
}

// As root the write runs in a child process as user 65534, whom the folder refuses as it refuses any
// user but its owner.
TEST_F(GalleryWrite, AFolderThatCannotBeWrittenRaisesItsOwnErrorAndLeavesNothing) {
  // The outer folders are opened to 0755 so that another user can pass through them. LOCKED at
  // 0555 can be entered and listed, but no name can be made in it.
  fs::create_directory("LOCKED");
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod("gallery", 0755);
  ::chmod("LOCKED", 0555);
  // Permission bits do not hold root back, so as root the write would succeed and prove nothing.
  const bool root = ::geteuid() == 0;
  std::string detail;
  if (!root) {
    const auto failure = failure_of("LOCKED\\FILELIST.DAT", false);
    detail = failure ? failure->detail : "written";
  } else {
    // A forked child has its own copy of memory, so what it finds can reach the parent's check
    // only by a channel such as this pipe.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      // Sent as it stands if changing user fails, so the parent's comparison fails with the reason
      // in its message.
      std::string said = "could not become user 65534";
      // The group has to change first: once the user is no longer root, the process has lost the
      // right to change its group.
      if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
        const auto failure = failure_of("LOCKED\\FILELIST.DAT", false);
        said = failure ? failure->detail : "written";
      }
      // The child leaves by _exit right after this, so neither the test framework's ending nor the
      // fixture's clean-up runs a second time in it.
      const ssize_t ignored = ::write(pipe_fds[1], said.data(), said.size());
      (void)ignored;
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    char buffer[256];
    // The loop ends when the read gives 0, which needs every write end closed. That is why the
    // parent closes its own before reading.
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) detail.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  ::chmod("LOCKED", 0755);
  EXPECT_EQ(detail, "Permission denied");
  EXPECT_TRUE(names_in("LOCKED").empty());
}

TEST_F(GalleryWrite, TheGallerysEntriesAndAFilesTail) {
  std::ofstream("B.RIP") << "0123456789";
  fs::create_directory("A");
  std::ofstream(".hidden") << "";
  // The names were made in another order, so this shows them sorted by byte value: "." comes
  // before "A", and "A" before "B". Folders and dot names are listed too.
  EXPECT_EQ(files_.gallery_entries(), (std::vector<std::string>{".hidden", "A", "B.RIP"}));
  auto file = files_.open_gallery_file("B.RIP");
  // The last four of ten bytes are "6789"; asking for 100, more than the file holds, gives the
  // whole file and no failure.
  EXPECT_EQ(file->read_tail(4), "6789");
  EXPECT_EQ(files_.open_gallery_file("B.RIP")->read_tail(100), "0123456789");
}

}  // namespace
}  // namespace tavolen
