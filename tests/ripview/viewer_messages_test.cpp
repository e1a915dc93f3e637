// What the viewer says when it cannot do its work: an output folder it cannot make is named with the
// system's own reason, and a gallery without FILELIST.DAT gets the command that makes one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir.h"

namespace tavolen {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing capture shows up as a failed
// comparison in the test and not as an exception.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the viewer with `arguments` (words for the shell) behind `prefix`; its status and standard error.
std::pair<int, std::string> run_viewer(const fs::path& dir, const std::string& arguments, const std::string& prefix = "") {
  // The binary's path follows directly, so a non-empty prefix must end in a space. Nothing is
  // quoted: a space in a path would split it into two arguments.
  std::string command = prefix;
  ((command += TAVOLEN_RIPVIEW_BINARY) += ' ') += arguments;
  ((command += " >/dev/null 2>") += (dir / "err").string());
  // The call waits for the shell to end, so the error file is complete when it is read. The result
  // is a wait status, in which an exit code of 2 arrives as 512 on Linux, hence the macros below.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, bytes_of(dir / "err")};
}

// The examples as a gallery in `dir`.
fs::path example_gallery(const fs::path& dir) {
  const fs::path node = dir / "node";
  // Tests work on a copy because one of them deletes a file from the gallery.
  fs::copy(fs::path(TAVOLEN_SOURCE_DIR) / "examples", node, fs::copy_options::recursive);
  return node;
}

TEST(ViewerMessages, AnOutputFolderItCannotMakeIsNamedWithTheSystemsReason) {
  testing_support::TempDir dir("tavolen-viewer-messages");
  const fs::path node = example_gallery(dir.path());
  // A regular file as the parent makes creating "out" fail with ENOTDIR, even for root. The
  // temporary stream closes at the end of the statement, before the viewer starts.
  std::ofstream(dir.path() / "plain") << "a file where a folder would go";
  const fs::path out = dir.path() / "plain" / "out";
  const auto gallery = run_viewer(dir.path(), "--gallery " + node.string() + " " + out.string());
  EXPECT_EQ(gallery.first, 2);
  EXPECT_EQ(gallery.second, "tavolen-ripview: cannot create the folder " + out.string() + ": Not a directory\n");
  std::ofstream(dir.path() / "stream") << "!|*|#|#|#\r\n";
  std::ofstream(dir.path() / "marks") << "0 S\n";
  const auto seen = run_viewer(dir.path(), "--seen " + (dir.path() / "stream").string() + " " +
                                               (dir.path() / "marks").string() + " " + out.string());
  EXPECT_EQ(seen.first, 2);
  EXPECT_EQ(seen.second, "tavolen-ripview: cannot create the folder " + out.string() + ": Not a directory\n");
}

TEST(ViewerMessages, AFolderTheUserMayNotWriteInIsPermissionDenied) {
  // Only a privileged process can switch to another user, and root itself would pass the
  // permission check this test relies on.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the viewer as user 65534";
  testing_support::TempDir dir("tavolen-viewer-denied");
  // Mode 0755 lets user 65534 enter and read the gallery but not create "out" beside it.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const fs::path node = example_gallery(dir.path());
  const fs::path out = dir.path() / "out";
  const fs::path messages = fs::temp_directory_path() / ("tavolen-viewer-denied-" + std::to_string(::getpid()));
  fs::create_directories(messages);
  fs::permissions(messages, fs::perms::all);
  // Only the viewer changes user; the shell opens the error file before setpriv runs.
  const auto denied = run_viewer(messages, "--gallery " + node.string() + " " + out.string(),
                                 "setpriv --reuid=65534 --regid=65534 --clear-groups ");
  fs::remove_all(messages);
  EXPECT_EQ(denied.first, 2);
  EXPECT_EQ(denied.second, "tavolen-ripview: cannot create the folder " + out.string() + ": Permission denied\n");
}

TEST(ViewerMessages, AGalleryWithoutTheListGetsTheCommandThatMakesOne) {
  testing_support::TempDir dir("tavolen-viewer-no-list");
  const fs::path node = example_gallery(dir.path());
  fs::remove(node / "FILELIST.DAT");
  const auto page = run_viewer(dir.path(), "--gallery " + node.string() + " " + (dir.path() / "out").string());
  EXPECT_EQ(page.first, 1);
  // Both counts follow the examples folder, so adding or removing a screen there changes this
  // text.
  EXPECT_EQ(page.second, "tavolen-ripview: " + node.string() + " has no FILELIST.DAT; to make it from the 20 screens "
                         "there (20 fit the chooser), each button labelled by its SAUCE title or file name: tavolen "
                         "--make-list " + node.string() + "\n");
  // The missing list must stop the viewer before it creates the output folder.
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

}  // namespace
}  // namespace tavolen
