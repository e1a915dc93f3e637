// Who may write the gallery: the doors' user must be able to write the gallery directory, its logs and
// the console transcript (else the door fails with error 70 where it should log), and no one else should
// be able to change it (else a screen pack's own user, or whoever shares an upload folder, changes what
// callers see and what the sysop's tools read).
#include "check/check_parts.h"
#include "errors/error_trap.h"
#include "session/text_rules.h"

namespace tavolen {

namespace {

constexpr std::size_t folders_looked_at = 200;  // folders of the gallery looked at for other writers
constexpr std::size_t folders_named = 5;        // folders named one by one, the rest counted

// Adds the fault of a file or folder the doors' user could not write.
void check_writable(FileSystem& files, const std::string& name, const std::string& what, const FileUser& user,
                    Findings& out) {
  const std::string reason = files.why_user_cannot_write(name, user);
  if (reason.empty()) return;
  out.add(name == "." ? "the gallery directory" : name, "", 0,
          "the doors' user (" + escaped_for_terminal(user.name) + ") cannot write " + what + ": " +
              escaped_for_terminal(reason) +
              "; the door would stop with error 70 (" + failure_message(failure::permission_denied).text +
              ") where it writes it. Make it the doors' user's: chown " + escaped_for_terminal(user.name) + ": " +
              escaped_for_terminal(linux_name(name)),
          Severity::fault, FindingKind::access);
}

// Adds the notes of the gallery directory and the folders in it that others may write.
void check_other_writers(FileSystem& files, const FileUser& user, Findings& out) {
  std::vector<std::string> folders = {"."};
  for (std::string& folder : files.folders_below(".", folders_looked_at)) folders.push_back(std::move(folder));
  std::size_t named = 0;
  std::size_t more = 0;
  for (const std::string& folder : folders) {
    const std::string who = files.others_who_may_write(folder, user);
    if (who.empty()) continue;
    if (named == folders_named) {
      ++more;
      continue;
    }
    ++named;
    out.add(folder == "." ? "the gallery directory" : folder, "", 0,
            escaped_for_terminal(who) + ": someone other than the doors' user (" + escaped_for_terminal(user.name) +
                ") can change the screens and plant links there, as a screen pack unpacked by another user or a "
                "shared upload folder would; make it the doors' user's alone: chown -R " + user.name +
                ": DIR && chmod -R go-w DIR",
            Severity::note, FindingKind::access);
  }
  if (more > 0) {
    out.add("the gallery directory", "", 0, counted(more, "more folder") + " of the gallery that others can write",
            Severity::note, FindingKind::access);
  }
}

}  // namespace

void check_access(FileSystem& files, const SettingsInForce& settings, Findings& out) {
  const std::optional<FileUser> user = files.doors_user();
  if (!user) return;
  check_writable(files, ".", "the gallery directory, where the door writes its logs", *user, out);
  check_writable(files, "KORVENDA.ERR", "the door's error log", *user, out);
  check_writable(files, "TAVOLEN.ERR", "the door's log of a missing configuration file", *user, out);
  const std::string console = settings.value("TAVOLEN_CONSOLE");
  if (files.file_kind(console) == FileKind::directory) {
    out.add(console, "", 0, "TAVOLEN_CONSOLE names a directory, not a file the door can append its transcript to",
            Severity::fault, FindingKind::setting);
  } else if (!console.empty() && files.file_kind(console) != FileKind::other) {  // a terminal is the door's to look at
    check_writable(files, console, "the console transcript that TAVOLEN_CONSOLE names", *user, out);
  }
  check_other_writers(files, *user, out);
}

}  // namespace tavolen
