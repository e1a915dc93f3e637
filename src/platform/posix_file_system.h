// Plain files named the DOS way, found on a Linux file system.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_name.h"
#include "platform/file_system.h"

namespace tavolen {

// The Linux path of `path`. A component that exists as written is used as written; one that does not is
// replaced by its upper-case spelling when that exists, else by the entry of its directory that equals
// it without regard to case (the first in byte order); one with no such entry stays as written. Never
// fails: what is missing is found out by whoever opens the path.
std::string find_linux_path(const DosPath& path);

// Makes `path` the working directory, the gallery that the gallery opens look in; raises the failure of
// its errno (76 for a missing one), `looked_for` the path and `detail` the system's reason.
void enter_directory(const std::string& path);

// What a file of `mode` (from stat) is, for the sysop: "a FIFO (named pipe)", "a directory", ...
std::string file_type_name(unsigned mode);

// True when `info` (from stat) describes the file open on descriptor `fd`.
bool same_file(const struct stat& info, int fd);

// Files on the local disk: a file read is open while its reader holds it; an append opens and closes.
// Every file is a regular file, opened so that the open cannot wait: a FIFO, a device, a directory or
// a socket in its place is failure 75 naming what it is.
class PosixFileSystem : public FileSystem {
 public:
  // `kernel_resolves_beneath` false takes the way of kernels without openat2 for the gallery opens
  // (as those kernels do by themselves), so that tests can show both ways.
  explicit PosixFileSystem(bool kernel_resolves_beneath = true)
      : kernel_resolves_beneath_(kernel_resolves_beneath) {}
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;
  // The file open for reading; raises 53, 76, 64, 70, 75 or 71 as the open fails (a read error later
  // raises too), `looked_for` the absolute Linux path and `detail` the system's reason.
  std::unique_ptr<ReadableFile> open_for_reading(std::string_view dos_name) override;
  // One write of all the bytes at the end (O_APPEND), so that several doors appending to one log at
  // once never interleave their entries; raises as open_for_reading does, and 61 when the disk is full.
  // A symbolic link in the file's place is not followed (75), and a file created here that could not be
  // written is removed.
  void append_file(std::string_view dos_name, std::string_view bytes) override;
  // Each folder of the name is opened from the working directory down by descriptor with O_NOFOLLOW, so
  // that a folder swapped for a link at any moment makes the write fail (75) rather than go elsewhere; the
  // temporary file is removed again on any failure (61 for a full disk). A name from the root or with a
  // ".." step raises 53 as leading outside; an existing file without `replace` raises 75.
  void write_gallery_file(std::string_view dos_name, std::string_view bytes, bool replace) override;
  // A regular file (symbolic links followed) whose last component does not start with '.'.
  bool normal_file_exists(std::string_view dos_name) override;
  // From stat() with links followed; a regular file whose last component starts with '.' is hidden.
  FileKind file_kind(std::string_view dos_name) override;
  // As open_for_reading, below the working directory only: a name from the root or with a ".." step,
  // or one whose way leads out through a link, raises 53 with `detail` saying it leads outside. Nothing
  // but a regular file below the working directory is ever opened; right after gallery_file_kind of the
  // same name, the file opened is the one that call looked at, wherever the name leads by now.
  std::unique_ptr<ReadableFile> open_gallery_file(std::string_view dos_name) override;
  // As file_kind, or `outside` for a name that open_gallery_file refuses as leading out. Opens nothing:
  // a regular file found is only held (O_PATH) for the open_gallery_file of that name that follows.
  FileKind gallery_file_kind(std::string_view dos_name) override;
  // The working directory's entries, as readdir gives them, sorted.
  std::vector<std::string> gallery_entries() override;
  // The user running this, or when that is root, the owner of the working directory.
  std::optional<FileUser> doors_user() override;
  // Looked at in a child process that takes on the user's ids (with its groups) when this one runs as
  // root: an existing file is opened for appending with O_NOFOLLOW and closed unwritten, a missing
  // one's folder looked at with faccessat.
  std::string why_user_cannot_write(std::string_view dos_name, const FileUser& user) override;
  // From the mode and owner that lstat gives: group write (unless the group bears the user's own name, as
  // Debian's own group of each user does), other write, or another owner than the user and root.
  std::string others_who_may_write(std::string_view dos_name, const FileUser& user) override;
  // Depth first, in byte order of the names.
  std::vector<std::string> folders_below(std::string_view dos_name, std::size_t most) override;

 private:
  static FileKind kind_of(unsigned mode, const DosPath& path);
  int gallery_path_fd(std::string_view dos_name);
  void forget_checked();
  bool kernel_resolves_beneath_;
  int checked_fd_ = -1;        // O_PATH descriptor of the last regular file gallery_file_kind found
  std::string checked_name_;   // the name it was found by
};

}  // namespace tavolen
