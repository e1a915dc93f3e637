// Plain files named the DOS way, found on a Linux file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tavolen {

// A DOS name taken apart: whether it starts at the root, and its components in order.
struct DosPath {
  bool from_root = false;
  std::vector<std::string> components;
  bool operator==(const DosPath&) const = default;
};

// Splits a DOS name at backslashes (and slashes); a leading drive letter and colon stands for the root,
// empty components are skipped. Nothing when the name is unusable: empty, or holding a NUL byte.
std::optional<DosPath> split_dos_name(std::string_view dos_name);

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
  // The folder is walked with O_PATH | O_NOFOLLOW from the working directory; the file is written under
  // ".NAME.tmpPID.N" made with O_EXCL, synced, then renamed (without `replace`: linked, so that a file
  // that came meanwhile is not lost either). A link in the file's place is refused (75), not replaced.
  void write_gallery_file(std::string_view dos_name, std::string_view bytes, bool replace) override;

 private:
  static FileKind kind_of(unsigned mode, const DosPath& path);
  int gallery_path_fd(std::string_view dos_name);
  void forget_checked();
  bool kernel_resolves_beneath_;
  int checked_fd_ = -1;        // O_PATH descriptor of the last regular file gallery_file_kind found
  std::string checked_name_;   // the name it was found by
};

}  // namespace tavolen
