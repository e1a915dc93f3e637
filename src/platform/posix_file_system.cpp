#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>  // RENAME_NOREPLACE
#include <cstring>
#include <utility>

#include "platform/failure.h"
#include "platform/held_fd.h"
#include "platform/write_all.h"

namespace tavolen {

namespace {

// ASCII upper case, the only folding the door itself does.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the two names are equal without regard to the case of a to z.
bool same_without_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

// True when something (anything, even a dangling link) exists under `path`.
bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// True when `path` is a directory (links followed).
bool is_directory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// `name` with a to z turned into A to Z: the spelling the door itself gives its names.
std::string upper_spelling(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = fold(c);
  return upper;
}

// The entry of the listing `dir` (closed here) equal to `name` without regard to case, the first in
// byte order (which is the upper-case spelling whenever that exists); else `name`.
std::string listed_without_case(DIR* dir, const std::string& name) {
  if (!dir) return name;
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (same_without_case(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  ::closedir(dir);
  return best.empty() ? name : best;
}

// The entry of `directory` equal to `name` without regard to case, as listed_without_case finds it.
std::string entry_without_case(const std::string& directory, const std::string& name) {
  return listed_without_case(::opendir(directory.empty() ? "." : directory.c_str()), name);
}

// `directory` and `name` joined by one slash.
std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The directory part of a Linux path built by find_linux_path ("" for the working directory).
std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// `path` as the sysop would look for it: relative paths are resolved against the working directory.
std::string absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return path;
  std::string directory = buffer;
  if (path.empty() || path == ".") return directory;
  return join(directory, path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

// Raises the failure of `error_number` met on `path`; a missing file in a missing directory is 76.
[[noreturn]] void raise_for(int error_number, const std::string& path) {
  int number = failure_for_errno(error_number);
  if (error_number == ENOENT && !is_directory(parent_of(path))) number = failure::path_not_found;
  raise_failure(number, std::strerror(error_number), absolute(path));
}

// The Linux path of a DOS name, or failure 64 when the name is unusable.
std::string linux_path_or_raise(std::string_view dos_name) {
  std::optional<DosPath> path = split_dos_name(dos_name);
  if (!path) raise_failure(failure::bad_file_name, "not a usable file name", std::string(dos_name));
  return find_linux_path(*path);
}

// Failure 75 for a path that names something other than a regular file: the door reads and appends to
// regular files only, so that no pipe, device or directory can hold it or feed it without end.
[[noreturn]] void raise_not_regular(mode_t mode, const std::string& path) {
  raise_failure(failure::path_file_access, "is " + file_type_name(mode) + ", not a regular file", absolute(path));
}

// Failure 75 for a log name that is a symbolic link: the door never writes through one.
[[noreturn]] void raise_link(const std::string& path) {
  raise_failure(failure::path_file_access, "is a symbolic link, which the door does not write through",
                absolute(path));
}

// Closes `fd` and raises unless it is a regular file.
void require_regular(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error_number = errno;
    ::close(fd);
    raise_for(error_number, path);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    raise_not_regular(info.st_mode, path);
  }
}

// Opens `path` with `flags` so that the open itself cannot wait (a FIFO, a device), retrying only an
// open cut short by a signal (which cannot wait either: the signal is the door's to act on next);
// -1 with errno set when it fails.
int open_without_waiting(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens the regular file `path` with `flags`; anything else, or a failed open, raises. The kind is
// looked at before the open as well, so that no device is opened at all.
int open_regular_or_raise(const std::string& path, int flags) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) raise_not_regular(info.st_mode, path);
  int fd = open_without_waiting(path, flags);
  if (fd < 0) raise_for(errno, path);
  require_regular(fd, path);
  return fd;
}

// The working directory as the kernel names it, links resolved; empty when it cannot be told.
std::string real_working_directory() {
  char buffer[PATH_MAX];
  return ::realpath(".", buffer) ? std::string(buffer) : std::string();
}

// True when `a` and `b` describe one file.
bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when `path` names the file open on `fd`.
bool names_file(const char* path, int fd) {
  struct stat named {}, open_file {};
  return ::stat(path, &named) == 0 && ::fstat(fd, &open_file) == 0 && same_inode(named, open_file);
}

// True when the open descriptor `fd` is the working directory or something below it.
bool is_beneath_working_directory(int fd, const std::string& path) {
  std::string root = real_working_directory();
  char buffer[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t size = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  std::string where;
  if (size > 0) {
    where.assign(buffer, static_cast<std::size_t>(size));
  } else if (::realpath(path.c_str(), buffer) && names_file(buffer, fd)) {
    where = buffer;  // without /proc: the name resolved once more, and still leading to that file
  }
  if (root.empty() || where.empty()) return false;
  return where == root || where.starts_with(root == "/" ? root : root + "/");
}

// Opens the relative `path` with `flags` by the kernel's RESOLVE_BENEATH, which refuses every way out of
// the working directory (EXDEV), absolute links included; ENOSYS where the kernel has no openat2.
int kernel_open_beneath(const std::string& path, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < 16; ++attempt) {
    long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EINTR && errno != EAGAIN) return -1;  // EAGAIN: a rename raced the walk; walk again
  }
  return -1;
}

// Opens the relative `path` with O_PATH so that nothing on the way to it, links included, leads out of
// the working directory: the kernel's RESOLVE_BENEATH where it has one, else an open and a look at where
// the file really is. O_PATH opens no device and releases no FIFO's writer, so neither way acts on what
// it finds. The kernel refuses every absolute link, so a refusal is looked at the second way too: an
// absolute link that ends inside the directory keeps working. -1 with errno set when it fails; errno
// EXDEV for a way out.
int open_path_beneath(const std::string& path, bool kernel_resolves) {
  // openat2 takes O_PATH with no other flag but O_CLOEXEC (open() drops them by itself).
  int fd = kernel_resolves ? kernel_open_beneath(path, O_PATH | O_CLOEXEC) : -1;
  if (fd >= 0 || (kernel_resolves && errno != ENOSYS && errno != EXDEV && errno != EAGAIN)) return fd;
  fd = open_without_waiting(path, O_PATH);
  if (fd < 0) return -1;
  if (is_beneath_working_directory(fd, path)) return fd;
  ::close(fd);
  errno = EXDEV;
  return -1;
}

// True when `a` and `b` are open on the same file.
bool same_file(int a, int b) {
  struct stat first {}, second {};
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && same_inode(first, second);
}

// Opens for reading the very file that the O_PATH descriptor `path_fd` holds, through its name in
// /proc/self/fd: whatever the file's name `path` leads to by now, this is the file that was looked at.
// Without /proc the name is opened once more, by the kernel's RESOLVE_BENEATH alone (so never outside,
// and an absolute link not at all), and kept only when it is that file. -1 with errno set when it
// fails; EXDEV for a name that no longer leads to that file.
int reopen_for_reading(int path_fd, const std::string& path, bool kernel_resolves) {
  std::string held = "/proc/self/fd/" + std::to_string(path_fd);
  int fd = open_without_waiting(held, O_RDONLY);
  if (fd >= 0 || errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return fd;
  fd = kernel_resolves ? kernel_open_beneath(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
  if (fd < 0 && (!kernel_resolves || errno == ENOSYS)) errno = EXDEV;
  if (fd < 0 || same_file(fd, path_fd)) return fd;
  ::close(fd);
  errno = EXDEV;
  return -1;
}

// A gallery name as a path below the working directory, or nothing when the name itself leads out of
// it (from the root or a drive, or with a ".." step); failure 64 for an unusable name.
std::optional<std::string> gallery_path(std::string_view dos_name, bool raise_unusable) {
  std::optional<DosPath> path = split_dos_name(dos_name);
  if (!path) {
    if (raise_unusable) raise_failure(failure::bad_file_name, "not a usable file name", std::string(dos_name));
    return std::nullopt;
  }
  if (path->from_root || std::ranges::find(path->components, "..") != path->components.end()) return std::nullopt;
  return find_linux_path(*path);
}

// The failure of a gallery name that leads out of the gallery: a screen that is not there.
[[noreturn]] void raise_outside(std::string_view dos_name) {
  raise_failure(failure::file_not_found, "leads outside the gallery directory " + real_working_directory(),
                std::string(dos_name));
}

// Closes a descriptor opened by this file; the error of a failed close is returned, 0 when none.
int close_reporting(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// A descriptor open for reading, closed when the file goes.
class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(int fd, std::string path) : fd_(fd), path_(absolute(path)) {}
  ~PosixReadableFile() override { ::close(fd_); }
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  std::size_t read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t got = ::read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) raise_for(errno, path_);
    }
  }
  const std::string& looked_for() const override { return path_; }
  // Seeks to the tail when the file's size is known, so that a screen's last bytes cost no more to read.
  std::string read_tail(std::size_t size) override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return ReadableFile::read_tail(size);
    const auto length = static_cast<std::size_t>(info.st_size);
    if (length > size) ::lseek(fd_, static_cast<off_t>(length - size), SEEK_SET);
    return ReadableFile::read_tail(size);
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

void enter_directory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return;
  const int error_number = errno;
  raise_failure(error_number == ENOENT ? failure::path_not_found : failure_for_errno(error_number),
                std::strerror(error_number), path);
}

bool same_file(const struct stat& info, int fd) {
  struct stat open_file {};
  return ::fstat(fd, &open_file) == 0 && same_inode(info, open_file);
}

std::string file_type_name(unsigned mode) {
  struct Kind {
    mode_t type;
    const char* name;
  };
  static constexpr Kind kinds[] = {{S_IFDIR, "a directory"},        {S_IFIFO, "a FIFO (named pipe)"},
                                   {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"},
                                   {S_IFSOCK, "a socket"},          {S_IFLNK, "a symbolic link"},
                                   {S_IFREG, "a regular file"}};
  for (const Kind& kind : kinds) {
    if ((mode & S_IFMT) == kind.type) return kind.name;
  }
  return "something";
}

std::string find_linux_path(const DosPath& path) {
  std::string linux_path = path.from_root ? "/" : "";
  bool resolving = true;  // stops at the first component found in no form at all
  for (const std::string& component : path.components) {
    std::string exact = join(linux_path, component);
    if (resolving && !exists(exact)) {
      // The upper-case spelling is looked at first (one stat, unless it is the name itself), then the
      // directory's entries; a name the listing found exists, one it did not is the missing one.
      std::string spelling = upper_spelling(component);
      if (spelling != component && exists(join(linux_path, spelling))) {
        exact = join(linux_path, spelling);
      } else {
        spelling = entry_without_case(linux_path, component);
        resolving = spelling != component;
        exact = join(linux_path, spelling);
      }
    }
    linux_path = exact;
  }
  return linux_path.empty() ? "." : linux_path;
}

std::unique_ptr<ReadableFile> PosixFileSystem::open_for_reading(std::string_view dos_name) {
  std::string path = linux_path_or_raise(dos_name);
  int fd = open_regular_or_raise(path, O_RDONLY);
  return std::make_unique<PosixReadableFile>(fd, path);
}

// A file this append created and could not write is removed again, so that a full disk leaves no empty
// log behind; one that held entries before keeps them.
void PosixFileSystem::append_file(std::string_view dos_name, std::string_view bytes) {
  std::string path = linux_path_or_raise(dos_name);
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) raise_link(path);
    if (!S_ISREG(info.st_mode)) raise_not_regular(info.st_mode, path);
  }
  const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW;
  bool created = false;
  int fd = open_without_waiting(path, flags);
  if (fd < 0 && errno == ENOENT) {
    fd = open_without_waiting(path, flags | O_CREAT | O_EXCL);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open_without_waiting(path, flags);  // another door made it first
  }
  if (fd < 0) {
    if (errno == ELOOP) raise_link(path);
    raise_for(errno, path);
  }
  require_regular(fd, path);
  int error_number = write_all(fd, bytes);
  if (error_number != 0 && created && ::fstat(fd, &info) == 0 && info.st_size == 0) ::unlink(path.c_str());
  int close_error = close_reporting(fd);
  if (error_number != 0 || close_error != 0) raise_for(error_number ? error_number : close_error, path);
}

PosixFileSystem::~PosixFileSystem() { forget_checked(); }

// Drops the descriptor of the last gallery file looked at.
void PosixFileSystem::forget_checked() {
  if (checked_fd_ >= 0) ::close(checked_fd_);
  checked_fd_ = -1;
  checked_name_.clear();
}

// The O_PATH descriptor of the gallery's `dos_name`: the one gallery_file_kind held for that name, else
// a new one; raises as a missing file for a way out, else as the open failed.
int PosixFileSystem::gallery_path_fd(std::string_view dos_name) {
  if (checked_fd_ >= 0 && checked_name_ == dos_name) {
    int fd = std::exchange(checked_fd_, -1);
    checked_name_.clear();
    return fd;
  }
  std::optional<std::string> path = gallery_path(dos_name, true);
  if (!path) raise_outside(dos_name);
  int fd = open_path_beneath(*path, kernel_resolves_beneath_);
  if (fd < 0 && errno == EXDEV) raise_outside(dos_name);
  if (fd < 0) raise_for(errno, *path);
  return fd;
}

// The file is found and looked at through O_PATH, which opens nothing, and only a regular file below the
// working directory is then opened, that very file, so that no FIFO or device anywhere is ever opened
// and a link flipped between the look and the open changes nothing.
std::unique_ptr<ReadableFile> PosixFileSystem::open_gallery_file(std::string_view dos_name) {
  std::optional<std::string> path = gallery_path(dos_name, true);
  if (!path) raise_outside(dos_name);
  int path_fd = gallery_path_fd(dos_name);
  require_regular(path_fd, *path);
  int fd = reopen_for_reading(path_fd, *path, kernel_resolves_beneath_);
  int error_number = errno;
  ::close(path_fd);
  if (fd < 0 && error_number == EXDEV) raise_outside(dos_name);
  if (fd < 0) raise_for(error_number, *path);
  require_regular(fd, *path);
  return std::make_unique<PosixReadableFile>(fd, *path);
}

// A regular file's descriptor is held for the open that follows, so that the screen the caller gets is
// the one looked at here, even when its name is flipped to something else in between.
FileKind PosixFileSystem::gallery_file_kind(std::string_view dos_name) {
  forget_checked();
  std::optional<DosPath> split = split_dos_name(dos_name);
  if (!split) return FileKind::missing;
  std::optional<std::string> path = gallery_path(dos_name, false);
  if (!path) return FileKind::outside;
  int fd = open_path_beneath(*path, kernel_resolves_beneath_);
  if (fd < 0) return errno == EXDEV ? FileKind::outside : FileKind::missing;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return FileKind::missing;
  }
  if (S_ISREG(info.st_mode)) {
    checked_fd_ = fd;
    checked_name_ = dos_name;
  } else {
    ::close(fd);
  }
  return kind_of(info.st_mode, *split);
}

std::vector<std::string> PosixFileSystem::gallery_entries() {
  DIR* dir = ::opendir(".");
  if (!dir) raise_for(errno, ".");
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int error_number = errno;
  ::closedir(dir);
  if (error_number != 0) raise_for(error_number, ".");
  std::ranges::sort(names);
  return names;
}

bool PosixFileSystem::normal_file_exists(std::string_view dos_name) {
  return file_kind(dos_name) == FileKind::normal;
}

FileKind PosixFileSystem::file_kind(std::string_view dos_name) {
  std::optional<DosPath> path = split_dos_name(dos_name);
  if (!path) return FileKind::missing;
  struct stat info {};
  if (::stat(find_linux_path(*path).c_str(), &info) != 0) return FileKind::missing;
  return kind_of(info.st_mode, *path);
}

// The kind of a file found by `path` with `mode`; a regular file whose last component starts with '.'
// is hidden.
FileKind PosixFileSystem::kind_of(unsigned mode, const DosPath& path) {
  if (S_ISDIR(mode)) return FileKind::directory;
  if (!S_ISREG(mode)) return FileKind::other;
  const bool hidden = path.components.empty() || path.components.back().front() == '.';
  return hidden ? FileKind::hidden : FileKind::normal;
}

namespace {

// The entry of the folder held by `dir` that `name` stands for, as find_linux_path spells it (as written,
// else upper case, else the first entry equal without regard to case), looked at without following links.
std::string entry_in_folder(int dir, const std::string& name) {
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return name;
  const std::string upper = upper_spelling(name);
  if (upper != name && ::fstatat(dir, upper.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return upper;
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return name;
  DIR* entries = ::fdopendir(listing);
  if (!entries) ::close(listing);
  return listed_without_case(entries, name);
}

// Opens the folder `name` of the folder held by `dir`, never through a link: a link (or anything but a
// folder) in its place raises 75, so that a folder swapped for a link mid-way stops the write.
int open_folder_in(int dir, const std::string& name, const std::string& shown) {
  int fd;
  do {
    fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
  const int error_number = errno;
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    raise_failure(failure::path_file_access, "is a symbolic link, which the door does not write through",
                  absolute(shown));
  }
  raise_failure(error_number == ENOENT ? failure::path_not_found : failure_for_errno(error_number),
                std::strerror(error_number), absolute(shown));
}

// Creates a fresh temporary file beside `final_name` in the folder `dir` with O_EXCL (so that nothing
// already there, a link least of all, is ever opened); its name goes to `made`.
int create_temporary(int dir, const std::string& final_name, const std::string& shown, std::string& made) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = "." + final_name + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const int fd = ::openat(dir, made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) raise_for(errno, shown);
  }
  raise_failure(failure::path_file_access, "no temporary name beside it could be made", absolute(shown));
}

// Moves the whole temporary file `made` to `final_name` in the folder `dir`; without `replace` a file
// that appeared there meanwhile stays and the move fails with EEXIST. 0 or the error number.
int move_into_place(int dir, const std::string& made, const std::string& final_name, bool replace) {
  if (replace) return ::renameat(dir, made.c_str(), dir, final_name.c_str()) == 0 ? 0 : errno;
  if (::renameat2(dir, made.c_str(), dir, final_name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing name just the same.
  if (::linkat(dir, made.c_str(), dir, final_name.c_str(), 0) != 0) return errno;
  ::unlinkat(dir, made.c_str(), 0);
  return 0;
}

// Failure 75 for a file that is there already and is not to be replaced.
[[noreturn]] void raise_there_already(const std::string& shown) {
  raise_failure(failure::path_file_access, "is there already, and the door writes no file over another",
                absolute(shown));
}

}  // namespace

void PosixFileSystem::write_gallery_file(std::string_view dos_name, std::string_view bytes, bool replace) {
  const std::optional<DosPath> path = split_dos_name(dos_name);
  if (!path || path->components.empty()) {
    raise_failure(failure::bad_file_name, "not a usable file name", std::string(dos_name));
  }
  if (path->from_root || std::ranges::find(path->components, "..") != path->components.end()) {
    raise_outside(dos_name);
  }
  Fd folder(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) raise_for(errno, ".");
  std::string shown;  // the path so far, for the sysop
  for (std::size_t i = 0; i + 1 < path->components.size(); ++i) {
    const std::string entry = entry_in_folder(folder.get(), path->components[i]);
    shown = join(shown, entry);
    if (entry == ".") continue;
    folder.reset(open_folder_in(folder.get(), entry, shown));
  }
  const std::string final_name = entry_in_folder(folder.get(), path->components.back());
  shown = join(shown, final_name);
  if (final_name == ".") raise_failure(failure::bad_file_name, "not a usable file name", std::string(dos_name));
  // What stands in the file's place is looked at, never followed: a link or anything but a regular file
  // is refused even where it would be replaced, since the sysop should hear of it.
  struct stat info {};
  if (::fstatat(folder.get(), final_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(info.st_mode)) raise_link(shown);
    if (!S_ISREG(info.st_mode)) raise_not_regular(info.st_mode, shown);
    if (!replace) raise_there_already(shown);
  }
  std::string made;
  const int fd = create_temporary(folder.get(), final_name, shown, made);
  int error_number = write_all(fd, bytes);
  if (error_number == 0 && ::fsync(fd) != 0 && errno != EINVAL) error_number = errno;
  const int close_error = close_reporting(fd);
  if (error_number == 0) error_number = close_error;
  if (error_number == 0) error_number = move_into_place(folder.get(), made, final_name, replace);
  if (error_number == 0) return;
  ::unlinkat(folder.get(), made.c_str(), 0);
  if (error_number == EEXIST) raise_there_already(shown);
  raise_failure(failure_for_errno(error_number), std::strerror(error_number), absolute(shown));
}

}  // namespace tavolen
