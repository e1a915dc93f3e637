// tavolen-node: runs the Tavolen door for one caller of a BBS host. It takes the DOOR.SYS or
// DOOR32.SYS that the host wrote, gives the door its own DOOR.SYS made fit for the door in a private
// folder outside the gallery, writes the door's configuration file beside it, and replaces itself
// with the door in the gallery directory.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "copy_folder.h"
#include "drop_copy.h"
#include "help_text.h"
#include "node_files.h"
#include "node_settings.h"
#include "node_transcript.h"
#include "platform/posix_file_system.h"
#include "platform/write_all.h"
#include "session/text_rules.h"

namespace tavolen::node {
namespace {

constexpr const char* program = "tavolen-node";
// All that a caller is told when the door cannot be started: nothing of the machine.
constexpr const char* closed_line = "The gallery is closed just now; please try again later.";
constexpr const char* default_home = "/srv/tavolen";
constexpr const char* default_console_name = "console.log";

// `path` made absolute against the working directory the wrapper was started in.
std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char here[PATH_MAX];
  if (!::getcwd(here, sizeof here)) return path;
  std::string whole = here;
  if (whole != "/") whole += '/';
  return whole + path;
}

// The door's user by name, as a sysop knows it.
std::string user_name() {
  if (const passwd* user = ::getpwuid(::geteuid())) return user->pw_name;
  return std::to_string(::geteuid());
}

// True when descriptors `a` and `b` lead to the same file (or one of them cannot be told).
bool same_place(int a, int b) {
  struct stat first {}, second {};
  if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return ::fcntl(a, F_GETFD) >= 0;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// True when the terminal on `fd` turns each LF sent into CR LF by itself.
bool terminal_adds_cr(int fd) {
  termios settings {};
  if (!::isatty(fd) || ::tcgetattr(fd, &settings) != 0) return false;
  return (settings.c_oflag & OPOST) && (settings.c_oflag & ONLCR);
}

// The stamp of a transcript line: the process's mark, which the door keeps since the wrapper becomes
// it, and the local date and time.
std::string stamp() {
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  if (::localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  return concat("[pid ", std::to_string(::getpid()), "] ", when, " ");
}

// The date and time of today, by `form`.
std::string today(const char* form) {
  char text[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  if (::localtime_r(&now, &local)) std::strftime(text, sizeof text, form, &local);
  return text;
}

// One run of the wrapper: what the failure path needs to know at each step.
class Wrapper {
 public:
  // Runs the door for the caller, or the check; returns only for --help.
  int run(int argc, char** argv);

 private:
  int read_options(int argc, char** argv);
  void take_callers_descriptor();
  DropCopy read_drop_file(const std::string& drop);
  std::string callers_route(const DropCopy& copy);
  void write_copy(CopyFolder& folder, const DropCopy& copy, const std::string& drop);
  void set_up_door(CopyFolder& folder, const std::string& route);
  [[noreturn]] void fail(int status, const std::string& reason);
  [[noreturn]] void usage_error(const std::string& reason) { fail(2, reason + " (see " + program + " --help)"); }
  void take_descriptor(const std::string& text, const std::string& from);
  std::string transcript_problem(const std::string& line);
  bool errors_on_callers_line() const;
  void tell_caller_closed() const;
  void open_gallery();
  std::string find_drop_file(const std::string& named);
  std::string door_program() const;
  [[noreturn]] void check(CopyFolder& folder, const std::string& door, const std::string& drop, const DropCopy& copy);

  NodeSettings settings_;
  bool check_ = false;
  bool adds_cr_ = false;
  bool telnet_ = false;
  bool alias_ = false;
  bool pictures_ = false;
  int caller_fd_ = STDOUT_FILENO;  // where the caller is while the wrapper runs; -1: nowhere
  std::string fd_text_;            // the caller's descriptor as given, "" for none
  std::string fd_from_;            // who gave it: --fd, DOOR_SOCKET_FD, DOOR32.SYS line 2
  std::string home_;
  Fd gallery_;
};

// Why the transcript could not take `line`, or "" when it did (or was left alone, as a terminal is).
std::string Wrapper::transcript_problem(const std::string& line) {
  const std::string console = settings_.value("TAVOLEN_CONSOLE");
  if (!console.empty()) {
    const std::string problem = append_to_transcript(AT_FDCWD, absolute(console), line);
    return problem.empty() ? problem : "the transcript " + console + " cannot be written: " + problem;
  }
  if (!gallery_.valid()) gallery_.reset(::open(home_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!gallery_.valid()) return {};  // no gallery, no transcript in it: the reason says so already
  const std::string problem = append_to_transcript(gallery_.get(), default_console_name, line);
  if (problem.empty()) return problem;
  return "the transcript " + home_ + "/" + default_console_name + " cannot be written: " + problem;
}

// True when standard error is (or may be) the caller's line, so that nothing of the machine goes there.
bool Wrapper::errors_on_callers_line() const {
  if (caller_fd_ < 0) return false;
  if (caller_fd_ != STDOUT_FILENO) return same_place(STDERR_FILENO, caller_fd_);
  return same_place(STDERR_FILENO, STDOUT_FILENO) || same_place(STDERR_FILENO, STDIN_FILENO);
}

// Sends the caller the closed line and gives the host a moment to take it before the wrapper ends.
void Wrapper::tell_caller_closed() const {
  if (caller_fd_ < 0) return;
  const bool lf = adds_cr_ || terminal_adds_cr(caller_fd_);
  write_all(caller_fd_, std::string(closed_line) + (lf ? "\n" : "\r\n"));
  ::poll(nullptr, 0, 500);
}

// Tells why the door does not start and ends with `status`: the reason in the transcript, and on
// standard error unless that is the caller's line; the caller gets the closed line only.
void Wrapper::fail(int status, const std::string& reason) {
  ::signal(SIGPIPE, SIG_IGN);  // a caller who has gone takes nothing more
  const std::string line = std::string(program) + ": " + reason + "\n";
  const std::string problem = transcript_problem(stamp() + line);
  if (check_ || !errors_on_callers_line()) {
    write_all(STDERR_FILENO, line);
    if (!problem.empty()) write_all(STDERR_FILENO, std::string(program) + ": " + problem + "\n");
  }
  if (!check_) tell_caller_closed();
  std::exit(status);
}

// Checks `text`, the descriptor given by `from` (--fd or DOOR_SOCKET_FD), and takes it.
void Wrapper::take_descriptor(const std::string& text, const std::string& from) {
  if (text.empty())
    usage_error(from + " was given an empty descriptor: the host's placeholder for the caller's socket is "
                       "empty (leave --fd out on a route where the host passes none)");
  if (text.find_first_not_of("0123456789") != std::string::npos) {
    struct stat info {};
    if (from == "--fd" && ::stat(text.c_str(), &info) == 0)
      usage_error("--fd must be a descriptor number, not the drop file '" + text + "': the number is missing "
                  "before it");
    usage_error(from + " must be a descriptor number, not '" + text + "'");
  }
  const std::size_t first = text.find_first_not_of('0');
  fd_text_ = first == std::string::npos ? "0" : text.substr(first);
  fd_from_ = from;
}

// The number of the caller's descriptor, or -1 for one beyond every descriptor.
int descriptor_number(const std::string& text) {
  if (text.empty() || text.size() > 9) return -1;
  return std::atoi(text.c_str());
}

// True when the descriptor numbered by `text` is open in this process.
bool descriptor_open(const std::string& text) {
  const int fd = descriptor_number(text);
  return fd >= 0 && ::fcntl(fd, F_GETFD) >= 0;
}

// Opens the gallery directory and reads its own settings file over the system's.
void Wrapper::open_gallery() {
  gallery_.reset(::open(home_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!gallery_.valid()) {
    const int error_number = errno;
    if (error_number == ENOENT)
      fail(1, "the gallery directory " + home_ + " does not exist: No such file or directory (set TAVOLEN_HOME "
              "to the directory with FILELIST.DAT, the screens and the logs)");
    std::string advice = error_number == ENOTDIR ? "set TAVOLEN_HOME to the directory with FILELIST.DAT, the "
                                                   "screens and the logs"
                                                 : concat("the door runs as ", user_name(),
                                                          ", which must be able to enter it and every directory above");
    fail(1, "the gallery directory " + home_ + " cannot be entered: " + std::strerror(error_number) + " (" + advice +
                ")");
  }
  std::string problem;
  if (!settings_.read(gallery_.get(), gallery_settings_name, home_ + "/" + gallery_settings_name, true, problem))
    fail(1, problem);
}

// The message for a drop file that cannot be reached.
std::string unreachable(const std::string& path, int error_number) {
  if (error_number == ENOENT)
    return "the drop file " + path + " does not exist: No such file or directory (check where the host writes "
           "its drop file and what it puts on the command line)";
  std::string text = "the drop file " + path + " cannot be reached: " + std::strerror(error_number);
  if (error_number == EACCES)
    text += concat(" (the door runs as ", user_name(),
                   ", which must be able to enter every directory on the way to the file and read it)");
  if (error_number == ENOTDIR) text += " (a part of the path before the file's name is a file, not a directory)";
  return text;
}

// The host's drop file: `named` itself, or DOOR.SYS (else DOOR32.SYS) in the directory named, in any
// case of letters, the upper-case name first.
std::string Wrapper::find_drop_file(const std::string& named) {
  struct stat info {};
  if (::stat(named.c_str(), &info) != 0) fail(1, unreachable(named, errno));
  if (!S_ISDIR(info.st_mode)) return named;
  Fd dir(::open(named.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::vector<std::string> names;
  if (dir.valid()) {
    if (DIR* entries = ::fdopendir(::dup(dir.get()))) {
      while (dirent* entry = ::readdir(entries)) names.emplace_back(entry->d_name);
      ::closedir(entries);
    }
  }
  if (!dir.valid())
    fail(1, "the directory " + named + " that should hold the drop file cannot be read: " + std::strerror(errno) +
                " (the door runs as " + user_name() + ")");
  std::sort(names.begin(), names.end());
  for (const char* wanted : {"DOOR.SYS", "DOOR32.SYS"}) {
    std::vector<std::string> candidates = {wanted};
    for (const std::string& name : names)
      if (upper_case(name) == wanted) candidates.push_back(name);
    for (const std::string& name : candidates) {
      if (::fstatat(dir.get(), name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode))
        return (named.ends_with('/') ? named : named + "/") + name;
    }
  }
  fail(1, "no DOOR.SYS or DOOR32.SYS in the directory " + named +
              ": the host has not written the caller's drop file there");
}

// The door program: TAVOLEN_DOOR (a bare name looked for on the PATH), else tavolen beside this one.
std::string Wrapper::door_program() const {
  std::string door = settings_.value("TAVOLEN_DOOR");
  if (door.empty()) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string here = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(".");
    return here.substr(0, here.rfind('/') == std::string::npos ? 0 : here.rfind('/')) + "/tavolen";
  }
  if (door.find('/') != std::string::npos) return door;
  const char* search = std::getenv("PATH");
  std::string folders = search ? search : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + door;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return door;
}

// Why the door program cannot be run, in the system's words, or "" when it can.
std::string door_unfit(const std::string& door) {
  struct stat info {};
  if (::stat(door.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return concat("it is ", file_type_name(info.st_mode), ", not a program");
  if (::access(door.c_str(), X_OK) != 0) return std::strerror(errno);
  return {};
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The check: the door's own, on the copy, with the findings naming the host's file, after a note of how
// the wrapper read the host's file where that is not plain; then the copy goes.
void Wrapper::check(CopyFolder& folder, const std::string& door, const std::string& drop, const DropCopy& copy) {
  const bool door32 = copy.kind == DropKind::door32_sys;
  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
    remove_now(folder);
    fail(1, std::string("cannot start the door's check: ") + std::strerror(errno));
  }
  const std::string config = folder.path + "/TAVOLEN.CFG";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(report_pipe[1], STDOUT_FILENO);
    ::execl(door.c_str(), door.c_str(), "--check", config.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "%s: cannot run the door %s: %s\n", program, door.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  ::close(report_pipe[1]);
  std::string report;
  char buffer[8192];
  for (ssize_t got; (got = ::read(report_pipe[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report_pipe[0]);
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  remove_now(folder);
  const std::string about = (door32 ? "the DOOR.SYS made from " : "the copy of ") + drop;
  for (const char* separator : {"/", "\\"}) report = replaced(report, folder.path + separator + "DOOR.SYS", about);
  while (!report.empty() && report.back() == '\n') report.pop_back();
  if (copy.wwiv) {
    write_all(STDOUT_FILENO, concat(program, ": ", drop, " is a DOOR32.SYS of WWIV (its line 4 says so): its line 9 ",
                                    "is read as the seconds left that WWIV writes there, not as minutes\n"));
  }
  if (!report.empty()) write_all(STDOUT_FILENO, report + "\n");
  if (child < 0) std::exit(1);
  std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Reads the options up to the drop file; the index of the first argument that is none. --help ends
// the run here.
int Wrapper::read_options(int argc, char** argv) {
  // The options that only switch something on.
  const std::pair<const char*, bool*> switches[] = {{"--telnet", &telnet_},         {"--host-adds-cr", &adds_cr_},
                                                    {"--alias", &alias_},           {"--pictures", &pictures_},
                                                    {"--check", &check_}};
  int at = 1;
  for (; at < argc; ++at) {
    const std::string argument = argv[at];
    auto found = std::find_if(std::begin(switches), std::end(switches),
                              [&](const auto& entry) { return argument == entry.first; });
    if (found != std::end(switches)) {
      *found->second = true;
    } else if (argument == "-h" || argument == "--help") {
      write_all(STDOUT_FILENO, help_text);
      std::exit(0);
    } else if (argument == "--fd") {
      if (at + 1 >= argc) usage_error("--fd needs a descriptor number");
      take_descriptor(argv[++at], "--fd");
    } else if (argument.starts_with("--fd=")) {
      take_descriptor(argument.substr(5), "--fd");
    } else if (argument == "--") {
      return at + 1;
    } else if (argument.size() > 1 && argument[0] == '-') {
      usage_error("unknown option " + argument);
    } else {
      break;
    }
  }
  return at;
}

// The caller's descriptor from --fd or DOOR_SOCKET_FD, which must be open for a session.
void Wrapper::take_callers_descriptor() {
  const char* socket_fd = std::getenv("DOOR_SOCKET_FD");
  if (fd_text_.empty() && socket_fd && *socket_fd) take_descriptor(socket_fd, "DOOR_SOCKET_FD");
  if (check_) {
    caller_fd_ = -1;
    return;
  }
  if (fd_text_.empty()) return;
  caller_fd_ = -1;
  if (!descriptor_open(fd_text_))
    fail(1, "the caller's descriptor " + fd_text_ + " (" + fd_from_ + ") is not open: the host passed no line there");
  caller_fd_ = descriptor_number(fd_text_);
}

// The host's drop file, read whole (it is small) and made into the door's copy.
DropCopy Wrapper::read_drop_file(const std::string& drop) {
  FileRead host_file = read_regular_file(AT_FDCWD, drop, true, largest_drop_file);
  if (!host_file.found()) {
    if (host_file.error == EACCES)
      fail(1, "the drop file " + drop + " cannot be read: Permission denied (the door runs as " + user_name() + ")");
    if (host_file.error) fail(1, unreachable(drop, host_file.error));
    fail(1, "the drop file " + drop + " is not a file: " + host_file.problem);
  }
  DropCopy copy = make_drop_copy(host_file.bytes, CopyOptions{alias_, today("%m/%d/%y"), today("%H:%M")});
  if (!copy.refusal.empty()) fail(1, "the drop file " + drop + " " + copy.refusal);
  return copy;
}

// The door's TAVOLEN_COM1: --fd or DOOR_SOCKET_FD, else a DOOR32.SYS handle that is an open socket of
// this process, else standard input and output; raw telnet with --telnet.
std::string Wrapper::callers_route(const DropCopy& copy) {
  if (fd_text_.empty() && copy.kind == DropKind::door32_sys &&
      copy.handle.find_first_not_of("0123456789") == std::string::npos) {
    const std::size_t first = copy.handle.find_first_not_of('0');
    const std::string handle = first == std::string::npos ? "0" : copy.handle.substr(first);
    struct stat info {};
    const int number = descriptor_number(handle);
    if (number >= 0 && ::fstat(number, &info) == 0 && S_ISSOCK(info.st_mode)) {
      fd_text_ = handle;
      fd_from_ = "DOOR32.SYS line 2";
      if (!check_) caller_fd_ = number;
    }
  }
  std::string descriptor = fd_text_;
  // A descriptor that only the host passes is not open at the sysop's terminal: the check takes the
  // line as standard input and output then, and says so, rather than report a fault that is none.
  if (check_ && !descriptor.empty() && !descriptor_open(descriptor)) {
    write_all(STDERR_FILENO, concat(program, ": the caller's descriptor ", descriptor, " (", fd_from_,
                                    ") is not open here, as only the host passes it: the check takes the line as "
                                    "open\n"));
    descriptor.clear();
  }
  if (descriptor.empty()) return telnet_ ? "telnet:stdio" : "stdio";
  return (telnet_ ? "telnet:" : "fd:") + descriptor;
}

// The session's copy, in a folder of its own that the door holds locked while it runs.
void Wrapper::write_copy(CopyFolder& folder, const DropCopy& copy, const std::string& drop) {
  auto environment = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : ""); };
  const FolderChoice choice{settings_.value("TAVOLEN_RUNTIME_DIR"), environment("XDG_RUNTIME_DIR"),
                            environment("TMPDIR")};
  std::string problem;
  if (!make_copy_folder(choice, static_cast<long>(::getpid()), folder, problem))
    fail(1, "cannot make the session's copy of the drop file: " + problem);
  if (int error_number = write_new_file(folder.fd.get(), "DOOR.SYS", copy.bytes)) {
    remove_now(folder);
    fail(1, concat("cannot copy the drop file ", drop, " into ", folder.path, ": ", std::strerror(error_number)));
  }
  const std::string config = concat(folder.path, "\r\nWritten by tavolen-node for ", drop, "\r\n");
  if (int error_number = write_new_file(folder.fd.get(), "TAVOLEN.CFG", config)) {
    remove_now(folder);
    fail(1, concat("cannot write ", folder.path, "/TAVOLEN.CFG: ", std::strerror(error_number)));
  }
}

// Moves into the gallery and sets the door's environment: the settings files' values the environment
// lacks, then the line, the console and the options' settings.
void Wrapper::set_up_door(CopyFolder& folder, const std::string& route) {
  if (::fchdir(gallery_.get()) != 0) {
    const int error_number = errno;
    remove_now(folder);
    fail(1, concat("the gallery directory ", home_, " cannot be entered: ", std::strerror(error_number)));
  }
  settings_.export_missing();
  const std::string console = settings_.value("TAVOLEN_CONSOLE");
  const std::string console_path = console.empty() ? concat(home_, "/", default_console_name) : absolute(console);
  ::setenv("TAVOLEN_COM1", route.c_str(), 1);
  ::setenv("TAVOLEN_CONSOLE", console_path.c_str(), 1);
  if (adds_cr_) ::setenv("TAVOLEN_LINE_ENDS", "lf", 1);
  if (pictures_) ::setenv("TAVOLEN_WITHOUT_RIP", "pictures", 1);
}

int Wrapper::run(int argc, char** argv) {
  std::string system_problem;
  const std::string system_file = system_settings_path();
  settings_.read(AT_FDCWD, system_file, system_file, false, system_problem);
  home_ = absolute(settings_.value("TAVOLEN_HOME", default_home));

  const int at = read_options(argc, argv);
  take_callers_descriptor();
  if (at >= argc)
    usage_error("no drop file given: name the DOOR.SYS or DOOR32.SYS that the host writes for the caller");
  if (argc - at > 1) {
    std::string all;
    for (int i = at; i < argc; ++i) {
      if (i > at) all += ' ';
      all += argv[i];
    }
    usage_error("one drop file only, not " + all);
  }
  if (!system_problem.empty()) fail(1, system_problem);
  open_gallery();

  const std::string drop = find_drop_file(argv[at]);
  const DropCopy copy = read_drop_file(drop);
  const std::string door = door_program();
  const std::string unfit = door_unfit(door);
  if (!unfit.empty())
    fail(1, concat("the door ", door, " is missing or cannot be run: ", unfit, " (install tavolen beside ", program,
                   ", or set TAVOLEN_DOOR)"));
  const std::string route = callers_route(copy);

  CopyFolder folder;
  write_copy(folder, copy, drop);
  set_up_door(folder, route);
  if (check_) check(folder, door, drop, copy);

  // The lock goes into the door on a descriptor of its own (not the caller's); the folder's removal
  // waits for it in a detached process.
  if (::fcntl(folder.fd.get(), F_DUPFD, 3) < 0) {
    remove_now(folder);
    fail(1, concat("cannot keep the lock of the session's copy: ", std::strerror(errno)));
  }
  remove_after_session(folder);
  const std::string config_path = folder.path + "/TAVOLEN.CFG";
  ::execl(door.c_str(), door.c_str(), config_path.c_str(), static_cast<char*>(nullptr));
  fail(1, concat("the door ", door, " cannot be run: ", std::strerror(errno)));
}

}  // namespace
}  // namespace tavolen::node

int main(int argc, char** argv) {
  tavolen::node::Wrapper wrapper;
  return wrapper.run(argc, argv);
}
