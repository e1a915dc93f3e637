#include "copy_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "platform/posix_file_system.h"

namespace tavolen::node {

namespace {

// The private folder's name under /run and the user's runtime directory.
constexpr const char* own_name = "tavolen";

// Why a folder that holds a private folder is unsafe, or "": only its owner (root or the door's user)
// may rename or remove what is in it, unless it is sticky as /tmp is.
std::string unsafe_parent(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return path + ": " + error_text(errno);
  if (info.st_uid != 0 && info.st_uid != ::geteuid())
    return path + " belongs to user " + std::to_string(info.st_uid) + ", neither root nor the door's user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))
    return path + " may be written by other users";
  return {};
}

// Why the folder open on `fd` is not private to the door's user, or "".
std::string not_private(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return path + ": " + error_text(errno);
  if (info.st_uid != ::geteuid())
    return path + " belongs to user " + std::to_string(info.st_uid) + ", not to the door's user " +
           std::to_string(::geteuid());
  if (info.st_mode & 077) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return path + " has mode " + mode + ", not 0700";
  }
  return {};
}

// Opens (making it when missing, mode 0700) the private folder `name` of `parent_path`: the parent
// safe, the folder itself no link, owned by the door's user, mode 0700.
bool open_private(const std::string& parent_path, const std::string& name, Fd& parent, Fd& folder,
                  std::string& problem) {
  const std::string path = parent_path == "/" ? "/" + name : parent_path + "/" + name;
  parent.reset(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) {
    problem = parent_path + ": " + error_text(errno);
    return false;
  }
  problem = unsafe_parent(parent.get(), parent_path);
  if (!problem.empty()) return false;
  if (::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = path + " cannot be made: " + error_text(errno);
    return false;
  }
  struct stat info {};
  if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)) {
    problem = S_ISLNK(info.st_mode) ? concat(path, ": ", error_text(ELOOP))
                                    : concat(path, " is ", file_type_name(info.st_mode), ", not a folder");
    return false;
  }
  folder.reset(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) {
    problem = path + ": " + error_text(errno);
    return false;
  }
  problem = not_private(folder.get(), path);
  return problem.empty();
}

// True for the name of a session's folder: digits, then digits and '-' (a second name's suffix).
bool session_name(const std::string& name) {
  if (name.empty() || name[0] < '0' || name[0] > '9') return false;
  for (char c : name)
    if ((c < '0' || c > '9') && c != '-') return false;
  return true;
}

// Removes every session's folder in `base` that no door holds: one whose lock this process can take.
void prune(int base) {
  const int listing = ::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (!entries) {
    ::close(listing);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(entries))
    if (session_name(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(entries);
  for (const std::string& name : names) {
    Fd old(::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (old.valid() && ::flock(old.get(), LOCK_EX | LOCK_NB) == 0) remove_held_folder(base, name, old.get());
  }
}

// Makes and locks the session's folder in `base`, whose lock keeps other sessions' prunes out while
// the new folder is not yet locked.
bool make_in_base(Fd& base, const std::string& base_path, long pid, CopyFolder& folder, std::string& problem) {
  Fd guard(::openat(base.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!guard.valid() || ::flock(guard.get(), LOCK_EX) != 0) {
    problem = base_path + " cannot be locked: " + error_text(errno);
    return false;
  }
  prune(base.get());
  for (int suffix = 0; suffix <= 9; ++suffix) {
    std::string name = std::to_string(pid);
    if (suffix) {
      name += '-';
      name += std::to_string(suffix);
    }
    if (::mkdirat(base.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;  // a door of another process namespace holds that number
      problem = base_path + "/" + name + " cannot be made: " + error_text(errno);
      return false;
    }
    folder.fd.reset(::openat(base.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.fd.valid() || ::flock(folder.fd.get(), LOCK_EX | LOCK_NB) != 0) {
      problem = base_path + "/" + name + " cannot be locked: " + error_text(errno);
      return false;
    }
    folder.parent = std::move(base);
    folder.name = name;
    folder.path = base_path + "/" + name;
    return true;
  }
  problem = base_path + " holds the folders " + std::to_string(pid) + " to " + std::to_string(pid) +
            "-9 of other doors already";
  return false;
}

// A fresh folder of its own under $TMPDIR or /tmp, for a user with no private folder elsewhere.
bool make_temporary(const std::string& tmpdir, CopyFolder& folder, std::string& problem) {
  const std::string parent_path = tmpdir.empty() || tmpdir[0] != '/' ? "/tmp" : tmpdir;
  std::string pattern = parent_path + "/tavolen-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    problem = pattern + " cannot be made: " + error_text(errno);
    return false;
  }
  std::string parent_name;
  split_path(pattern, parent_name, folder.name);
  if (!open_private(parent_name, folder.name, folder.parent, folder.fd, problem)) return false;
  if (::flock(folder.fd.get(), LOCK_EX | LOCK_NB) != 0) {
    problem = pattern + " cannot be locked: " + error_text(errno);
    return false;
  }
  folder.path = pattern;
  return true;
}

}  // namespace

bool make_copy_folder(const FolderChoice& choice, long pid, CopyFolder& folder, std::string& problem) {
  Fd parent, base;
  if (!choice.runtime_dir.empty()) {
    std::string path = choice.runtime_dir;
    if (path[0] != '/') {
      char here[4096];
      if (::getcwd(here, sizeof here)) path = std::string(here) + "/" + path;
    }
    std::string parent_path, name;
    split_path(path, parent_path, name);
    if (!open_private(parent_path, name, parent, base, problem)) {
      problem = "the private folder for the sessions' copies (TAVOLEN_RUNTIME_DIR) is unfit: " + problem +
                " (it must be a folder of the door's user with mode 0700, not a symbolic link)";
      return false;
    }
    return make_in_base(base, parent_path + (parent_path == "/" ? "" : "/") + name, pid, folder, problem);
  }
  std::string ignored;
  if (open_private("/run", own_name, parent, base, ignored))
    return make_in_base(base, std::string("/run/") + own_name, pid, folder, problem);
  if (!choice.xdg_runtime_dir.empty() && choice.xdg_runtime_dir[0] == '/') {
    std::string xdg_parent, xdg_name;
    split_path(choice.xdg_runtime_dir, xdg_parent, xdg_name);
    Fd xdg_holder, xdg;
    if (open_private(xdg_parent, xdg_name, xdg_holder, xdg, ignored) &&
        open_private(choice.xdg_runtime_dir, own_name, parent, base, ignored))
      return make_in_base(base, choice.xdg_runtime_dir + "/" + own_name, pid, folder, problem);
  }
  return make_temporary(choice.tmpdir, folder, problem);
}

// The remover is born with the hang-up and the terminal's signals blocked, so that a hang-up that
// comes before it has run at all cannot end it; it ignores them before it lets them through.
void remove_after_session(const CopyFolder& folder) {
  sigset_t hang_ups, before;
  ::sigemptyset(&hang_ups);
  for (int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) ::sigaddset(&hang_ups, signal_number);
  ::sigprocmask(SIG_BLOCK, &hang_ups, &before);
  const pid_t child = ::fork();
  if (child != 0) {
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return;  // without a child, the next session's prune removes the folder
  }
  // The child's child, which no one waits for, outlives the wrapper in a session of its own.
  if (::fork() != 0) ::_exit(0);
  for (int signal_number : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) ::signal(signal_number, SIG_IGN);
  ::setsid();
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  // The parent kept above the standard streams, which lead to /dev/null from now on.
  const int parent = ::fcntl(folder.parent.get(), F_DUPFD_CLOEXEC, 3);
  if (parent < 0) ::_exit(0);
  const int null = ::open("/dev/null", O_RDWR);
  for (int stream = 0; stream <= 2; ++stream) ::dup2(null, stream);
  if (parent > 3) ::close_range(3, static_cast<unsigned>(parent - 1), 0);
  ::close_range(static_cast<unsigned>(parent + 1), ~0U, 0);
  // A lock of its own on the folder (a new open, not the door's), which it gets when the door's goes.
  Fd own(::openat(parent, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (own.valid() && ::flock(own.get(), LOCK_EX) == 0) remove_held_folder(parent, folder.name, own.get());
  ::_exit(0);
}

void remove_now(CopyFolder& folder) {
  if (folder.fd.valid()) remove_held_folder(folder.parent.get(), folder.name, folder.fd.get());
  folder.fd.reset();
}

}  // namespace tavolen::node
