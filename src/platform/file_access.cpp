// Who may write the gallery and the door's logs: looked at with the doors' user's own ids.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix_file_system.h"

namespace tavolen {

namespace {

// The log-in name of user `uid`, or its number.
std::string user_name(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry ? std::string(entry->pw_name) : std::to_string(uid);
}

// The name of group `gid`, or its number.
std::string group_name(gid_t gid) {
  const group* entry = ::getgrgid(gid);
  return entry ? std::string(entry->gr_name) : std::to_string(gid);
}

// The user of `uid`, with its own group from the password file (else the given one).
FileUser user_of(uid_t uid, gid_t gid) {
  const passwd* entry = ::getpwuid(uid);
  return {uid, entry ? entry->pw_gid : gid, entry ? std::string(entry->pw_name) : std::to_string(uid)};
}

// Why the user whose ids this process has could not write `path` as the door does; empty when it could.
std::string why_cannot_write_here(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link, which the door does not write through";
    if (S_ISDIR(info.st_mode)) {
      return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? "" : std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) return "it is " + file_type_name(info.st_mode) + ", not a regular file";
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
  }
  if (errno != ENOENT) return std::strerror(errno);
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  const std::string reason = std::strerror(errno);
  return "it is not there, and it cannot be made in its folder " + folder + ": " + reason;
}

// Takes on the ids of `user`, its groups included; false when the system refuses.
bool become(const FileUser& user) {
  if (::geteuid() != 0 || user.uid == 0) return true;
  const passwd* entry = ::getpwuid(user.uid);
  const int groups = entry ? ::initgroups(entry->pw_name, user.gid) : ::setgroups(0, nullptr);
  return groups == 0 && ::setresgid(user.gid, user.gid, user.gid) == 0 && ::setresuid(user.uid, user.uid, user.uid) == 0;
}

}  // namespace

std::optional<FileUser> PosixFileSystem::doors_user() {
  if (::geteuid() != 0) return user_of(::geteuid(), ::getegid());
  struct stat info {};
  if (::stat(".", &info) != 0) return std::nullopt;
  return user_of(info.st_uid, info.st_gid);
}

// The child writes its answer into a pipe and ends; the answer is short, so the pipe never fills.
std::string PosixFileSystem::why_user_cannot_write(std::string_view dos_name, const FileUser& user) {
  const std::optional<DosPath> split = split_dos_name(dos_name);
  if (!split) return "it is not a usable file name";
  const std::string path = find_linux_path(*split);
  if (::geteuid() == user.uid) return why_cannot_write_here(path);
  int answer[2];
  if (::pipe2(answer, O_CLOEXEC) != 0) return std::string("the check could not look: ") + std::strerror(errno);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(answer[0]);
    const std::string reason = become(user) ? why_cannot_write_here(path) : "the check could not take on the user's ids";
    const std::string_view out(reason.data(), std::min<std::size_t>(reason.size(), 512));
    const ssize_t put = ::write(answer[1], out.data(), out.size());
    ::_exit(put == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(answer[1]);
  std::string reason;
  char buffer[512];
  for (ssize_t got; (got = ::read(answer[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) reason.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR) break;
  }
  ::close(answer[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the check could not look as user " + user.name;
  }
  return reason;
}

std::string PosixFileSystem::others_who_may_write(std::string_view dos_name, const FileUser& user) {
  const std::optional<DosPath> split = split_dos_name(dos_name);
  if (!split) return {};
  struct stat info {};
  if (::lstat(find_linux_path(*split).c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return {};
  std::vector<std::string> who;
  if (info.st_uid != user.uid && info.st_uid != 0) who.push_back("it belongs to " + user_name(info.st_uid));
  const std::string group = group_name(info.st_gid);
  if ((info.st_mode & S_IWGRP) && group != user.name) who.push_back("its group " + group + " may write it");
  if (info.st_mode & S_IWOTH) who.push_back("anyone may write it");
  std::string out;
  for (const std::string& part : who) out += (out.empty() ? "" : ", ") + part;
  return out;
}

std::vector<std::string> PosixFileSystem::folders_below(std::string_view dos_name, std::size_t most) {
  const std::optional<DosPath> split = split_dos_name(dos_name);
  std::vector<std::string> found;
  if (!split) return found;
  std::vector<std::string> waiting = {find_linux_path(*split)};
  while (!waiting.empty() && found.size() < most) {
    const std::string folder = waiting.back();
    waiting.pop_back();
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) continue;
    std::vector<std::string> names;
    // Only an entry the listing already calls a folder (or cannot tell of) is looked at, and a folder of
    // countless files costs a bounded look.
    for (std::size_t seen = 0; seen < 100000; ++seen) {
      const dirent* entry = ::readdir(listing);
      if (!entry) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != ".." && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
        names.emplace_back(name);
      }
    }
    ::closedir(listing);
    std::sort(names.rbegin(), names.rend());
    for (const std::string& name : names) {
      const std::string path = folder == "." ? name : folder + "/" + name;
      struct stat info {};
      if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) waiting.push_back(path);
    }
    if (folder != find_linux_path(*split)) found.push_back(folder);
  }
  return found;
}

}  // namespace tavolen
