/*
 * Appends one line to a transcript after ruling out targets that should get nothing or must be
 * refused. The first look follows links and the second does not, so a link to a terminal is
 * quietly left alone while a link to an ordinary file is an error.
 */
#include "node_transcript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "node_files.h"
#include "platform/posix_file_system.h"
#include "platform/write_all.h"

namespace tavolen::node {

std::string append_to_transcript(int dir, const std::string& name, const std::string& line) {
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, 0) == 0) {
    if (S_ISCHR(info.st_mode)) return {};
    if (same_file(info, STDERR_FILENO) || same_file(info, STDOUT_FILENO)) return {};
  }
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link, which tavolen-node does not write through";
    return concat("it is ", file_type_name(info.st_mode), ", not a regular file");
  }
  // A missing file passes both looks and is created here. O_NOFOLLOW and the check after the open
  // catch a name swapped since then.
  Fd fd(::openat(dir, name.c_str(),
                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    if (errno == ELOOP) return "it is a symbolic link, which tavolen-node does not write through";
    return error_text(errno);
  }
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return concat("it is ", file_type_name(info.st_mode), ", not a regular file");
  const int error_number = write_all(fd.get(), line);
  return error_number == 0 ? std::string() : error_text(error_number);
}

}  // namespace tavolen::node
