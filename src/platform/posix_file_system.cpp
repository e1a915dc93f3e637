#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/failure.h"

namespace tavolen {

namespace {

// True for the separators of a DOS name; a Linux sysop's slash is taken as one too.
bool is_separator(char c) { return c == '\\' || c == '/'; }

// True when `name` starts with a drive letter and a colon.
bool has_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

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

// The entry of `directory` equal to `name` without regard to case, the first in byte order (which is
// the upper-case spelling whenever that exists); else `name`.
std::string entry_without_case(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return name;
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (same_without_case(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  ::closedir(dir);
  return best.empty() ? name : best;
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

// Opens `path` with `flags`, retrying an interrupted open; raises the failure of what went wrong.
int open_or_raise(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) raise_for(errno, path);
  return fd;
}

// Closes a descriptor opened by this file; the error of a failed close is returned, 0 when none.
int close_reporting(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// Writes all of `bytes`, looping only on a short write; returns the error number, 0 when all went out.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put > 0) bytes.remove_prefix(static_cast<std::size_t>(put));
    else if (put == 0) return EIO;
    else if (errno != EINTR) return errno;
  }
  return 0;
}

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

 private:
  int fd_;
  std::string path_;
};

}  // namespace

std::optional<DosPath> split_dos_name(std::string_view dos_name) {
  if (dos_name.empty() || dos_name.find('\0') != std::string_view::npos) return std::nullopt;
  DosPath path;
  if (has_drive(dos_name)) {
    path.from_root = true;
    dos_name.remove_prefix(2);
  }
  if (!dos_name.empty() && is_separator(dos_name.front())) path.from_root = true;
  std::string component;
  for (char c : dos_name) {
    if (!is_separator(c)) component += c;
    else if (!component.empty()) path.components.push_back(std::exchange(component, {}));
  }
  if (!component.empty()) path.components.push_back(component);
  return path;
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
  int fd = open_or_raise(path, O_RDONLY);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    raise_for(EISDIR, path);
  }
  return std::make_unique<PosixReadableFile>(fd, path);
}

void PosixFileSystem::append_file(std::string_view dos_name, std::string_view bytes) {
  std::string path = linux_path_or_raise(dos_name);
  int fd = open_or_raise(path, O_WRONLY | O_APPEND | O_CREAT);
  int error_number = write_all(fd, bytes);
  int close_error = close_reporting(fd);
  if (error_number != 0 || close_error != 0) raise_for(error_number ? error_number : close_error, path);
}

bool PosixFileSystem::normal_file_exists(std::string_view dos_name) {
  return file_kind(dos_name) == FileKind::normal;
}

FileKind PosixFileSystem::file_kind(std::string_view dos_name) {
  std::optional<DosPath> path = split_dos_name(dos_name);
  if (!path) return FileKind::missing;
  struct stat info {};
  if (::stat(find_linux_path(*path).c_str(), &info) != 0) return FileKind::missing;
  if (S_ISDIR(info.st_mode)) return FileKind::directory;
  if (!S_ISREG(info.st_mode)) return FileKind::other;
  const bool hidden = path->components.empty() || path->components.back().front() == '.';
  return hidden ? FileKind::hidden : FileKind::normal;
}

}  // namespace tavolen
