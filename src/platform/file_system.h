// Plain files named the DOS way ("C:\BBS\NODE1\DOOR.SYS", "FILELIST.DAT").
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolen {

// What a name stands for on the disk, as a directory search tells it. `outside` is a screen name that
// leads out of the gallery directory (absolute, a ".." step, or a link that points out): never opened.
enum class FileKind { missing, normal, hidden, directory, other, outside };

// A file open for reading, read from its start in pieces; closed when it goes.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Up to `size` bytes from where the last read ended, at least one unless the file is at its end (0).
  // May block only while a pipe's writer has sent nothing more; raises the failure of a read error.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // The file as the door found it (a Linux path), for the failures raised over its content.
  virtual const std::string& looked_for() const = 0;
  // The last `size` bytes of the file (all of it when it is shorter), read after whatever was read
  // before. This one reads the file through and keeps only the tail; a file on disk seeks instead.
  virtual std::string read_tail(std::size_t size);
};

// A user that files are checked for, by its ids: the user the doors run as.
struct FileUser {
  unsigned uid = 0;
  unsigned gid = 0;     // the user's own group
  std::string name;     // its log-in name, or its number when it has none
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens the named file for reading; raises the failure of what went wrong (53 missing file,
  // 76 missing directory, 64 unusable name, 70 or 75 access refused, 71 device error), its
  // `looked_for` the path as looked for and its `detail` the system's reason.
  virtual std::unique_ptr<ReadableFile> open_for_reading(std::string_view dos_name) = 0;
  // Appends `bytes` to the named file with one write, creating it when missing; raises as
  // open_for_reading does, and 61 when the disk is full.
  virtual void append_file(std::string_view dos_name, std::string_view bytes) = 0;
  // Writes `bytes` as the file `dos_name` below the working directory, whole or not at all: under a temporary
  // name made with O_EXCL in the file's folder (held by descriptor from the working directory down, no link
  // followed at any step), then renamed into place. Refuses an existing file unless `replace`. Throws RuntimeFailure.
  virtual void write_gallery_file(std::string_view dos_name, std::string_view bytes, bool replace) = 0;
  // True when the name is a normal file: not a directory, not hidden. Never raises.
  virtual bool normal_file_exists(std::string_view dos_name) = 0;
  // What the name stands for: normal exactly when normal_file_exists says so; a hidden file, a
  // directory, something else (a device, a pipe), or nothing. Never raises; an unusable name is missing.
  virtual FileKind file_kind(std::string_view dos_name) = 0;

  // Opens a name taken from the gallery (the screen list, a screen file) for reading, as open_for_reading
  // does; a name that leads outside the working directory (absolute, a ".." step, a link that points
  // out) is never opened and raises as a missing file does, its `detail` saying why. Right after
  // gallery_file_kind of the same name, it opens the very file that call looked at.
  virtual std::unique_ptr<ReadableFile> open_gallery_file(std::string_view dos_name) {
    return open_for_reading(dos_name);
  }
  // What a name taken from the gallery stands for, as file_kind tells it, or `outside` when it leads
  // out of the working directory. Never raises.
  virtual FileKind gallery_file_kind(std::string_view dos_name) { return file_kind(dos_name); }
  // The names of the entries of the working directory (the gallery), in byte order, "." and ".." left
  // out; what each one is, gallery_file_kind tells. Raises the failure of a directory that cannot be read.
  virtual std::vector<std::string> gallery_entries() = 0;

  // The user the check looks at the gallery for: the one running it, or when that is root, the owner of
  // the working directory (the gallery). Nothing when it cannot be told.
  virtual std::optional<FileUser> doors_user() { return std::nullopt; }
  // Why `user` could not write the named file as the door does (append to it, or create it in its folder
  // when it is not there; for a folder, create files in it), found with that user's own ids; empty when
  // it could. Nothing is written or created.
  virtual std::string why_user_cannot_write(std::string_view dos_name, const FileUser& user) {
    (void)dos_name;
    (void)user;
    return {};
  }
  // Who besides `user` (and root) may write the named folder or file: "its group staff may write it",
  // "anyone may write it", "it belongs to mallory"; empty when no one else may. Links are not followed.
  virtual std::string others_who_may_write(std::string_view dos_name, const FileUser& user) {
    (void)dos_name;
    (void)user;
    return {};
  }
  // The folders below the named one (links not followed), at most `most` of them, by name.
  virtual std::vector<std::string> folders_below(std::string_view dos_name, std::size_t most) {
    (void)dos_name;
    (void)most;
    return {};
  }

  // The whole content of the named file, for tools and tests: the door itself reads by lines.
  std::string read_file(std::string_view dos_name);
};

}  // namespace tavolen
