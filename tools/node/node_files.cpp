/*
 * Works on files relative to an open directory descriptor and reports failures as error numbers or
 * as phrases that callers put into their messages. Reading and deleting look at a name first, open
 * it, then check that the descriptor is what was looked at, because the name can change between
 * the two calls. Emptying a folder recurses through such descriptors, and removing a held folder
 * builds on it.
 */
#include "node_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix_file_system.h"
#include "platform/write_all.h"

namespace tavolen::node {

std::string error_text(int error_number) {
  if (error_number == ELOOP) return "it is a symbolic link, which tavolen-node does not follow";
  return std::strerror(error_number);
}

// The path is copied before either output is assigned. "/a/b/" gives "/a" and "b", while "/" keeps
// its only slash and gives "/" with an empty name.
void split_path(const std::string& path, std::string& folder, std::string& name) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) {
    folder = '.';
    name = trimmed;
  } else {
    folder = slash == 0 ? std::string(1, '/') : trimmed.substr(0, slash);
    name = trimmed.substr(slash + 1);
  }
}

// The kind is looked at before the open (a FIFO is never opened), and again on the descriptor, since
// the name may have been swapped in between.
FileRead read_regular_file(int dir, const std::string& name, bool follow, std::size_t most) {
  FileRead read;
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    read.error = errno;
    read.problem = error_text(errno);
    return read;
  }
  if (!S_ISREG(info.st_mode)) {
    read.error = S_ISLNK(info.st_mode) ? ELOOP : 0;
    read.problem =
        read.error ? error_text(ELOOP) : concat("it is ", file_type_name(info.st_mode), ", not a regular file");
    return read;
  }
  // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since the look above;
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  Fd fd(::openat(dir, name.c_str(), flags));
  if (!fd.valid()) {
    read.error = errno;
    read.problem = error_text(errno);
    return read;
  }
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    read.problem = concat("it is ", file_type_name(info.st_mode), ", not a regular file");
    return read;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read.error = errno;
      read.problem = error_text(errno);
      return read;
    }
    if (got == 0) break;
    read.bytes.append(buffer, static_cast<std::size_t>(got));
    // Counting the bytes read, not the size from the stat, also catches a file that grows
    // meanwhile. With a limit of 65536, exactly 65536 bytes pass and one more discards everything.
    if (read.bytes.size() > most) {
      read.problem = concat("it is larger than ", std::to_string(most), " bytes");
      read.bytes.clear();
      return read;
    }
  }
  return read;
}

int write_new_file(int dir, const char* name, std::string_view bytes) {
  Fd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
  if (!fd.valid()) return errno;
  if (const int error_number = write_all(fd.get(), bytes); error_number != 0) return error_number;
  // Releasing first keeps the Fd from closing the descriptor a second time; close is checked
  // because some file systems report a failed write only there.
  return ::close(fd.release()) == 0 ? 0 : errno;
}

// A folder below is opened without following a link and emptied before it goes; a link is removed as
// the name it is, never followed.
int empty_folder(int dir) {
  // A second descriptor for the same folder, since closedir closes the one given to fdopendir and
  // the caller's must stay open.
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return errno;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    const int error_number = errno;
    ::close(listing);
    return error_number;
  }
  int first_error = 0;
  while (dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      Fd below(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (below.valid() && same_file(info, below.get())) {
        const int error_number = empty_folder(below.get());
        if (error_number && !first_error) first_error = error_number;
      }
      // The first error is kept because a failure deeper down makes this call fail too, with a
      // less telling "not empty".
      if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0 && !first_error) first_error = errno;
    } else if (::unlinkat(dir, name.c_str(), 0) != 0 && !first_error) {
      first_error = errno;
    }
  }
  ::closedir(entries);
  return first_error;
}

bool remove_held_folder(int parent, const std::string& name, int held) {
  struct stat info {};
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode) || !same_file(info, held)) return false;
  // The result can be ignored: the removal below succeeds only on an empty folder.
  empty_folder(held);
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

}  // namespace tavolen::node
