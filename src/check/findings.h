// What the node check finds, and the words its findings are made of.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/rip_checker.h"
#include "platform/failure.h"
#include "platform/file_system.h"

namespace tavolen {

using rip::Severity;

// What a finding is about, so that a tool acts on findings by their kind rather than by their words.
enum class FindingKind {
  other,
  file,             // a file of the node is missing, cannot be read or is no plain file
  line_ends,        // an input file mixes line ends
  drop_file_value,  // a value of DOOR.SYS the door reads wrong or refuses
  port,             // the caller's port
  setting,          // a TAVOLEN_* setting or a line of a settings file
  entry,            // a line of the screen list: its columns, its label
  blank_entry,      // an entry that names no screen file
  screen_file,      // an entry's screen file is missing, hidden or no plain file
  rip_line,         // RIPscrip lines of a screen
  lone_lf_screen,   // a screen whose lines end in LF alone: what --fix mends
  access            // who may write the gallery, its logs and transcript
};

// One thing wrong with a node: a fault breaks a session or spoils a screen; a note is outside the
// RIPscrip 1.54 letter but drawn right by the terminals callers use, or a thing to know, and does not
// fail the check.
struct NodeFinding {
  std::string file;   // the file with "/" between directories ("FILELIST.DAT", "/srv/bbs/node1/DOOR.SYS"), or the port ("COM1")
  std::string where;  // "line 7", "entry C" or "" for the file as a whole
  char entry = 0;     // 'A' to 'T' when the finding belongs to one chooser entry (or its screen file), else 0
  std::string text;   // what is wrong, as one sentence for the sysop
  Severity severity = Severity::fault;
  FindingKind kind = FindingKind::other;
  bool operator==(const NodeFinding&) const = default;
};

// A DOS name as Linux names it: "/" between directories, a drive letter standing for the root.
std::string linux_name(std::string_view dos_name);

// The findings of one check, in the order found.
class Findings {
 public:
  void add(const std::string& file, std::string where, char entry, std::string text,
           Severity severity = Severity::fault, FindingKind kind = FindingKind::other);
  // Adds a fault of kind `kind` about `file` as a whole.
  void add_file(const std::string& file, std::string text, FindingKind kind = FindingKind::file) {
    add(file, "", 0, std::move(text), Severity::fault, kind);
  }
  // Adds a finding about entry `entry` of the screen list.
  void add_entry(char entry, std::string text, Severity severity = Severity::fault,
                 FindingKind kind = FindingKind::entry);
  std::vector<NodeFinding> take() { return std::move(list_); }

 private:
  std::vector<NodeFinding> list_;
};

// The failure as the error trap would name it: "error 53 (File Not Found.)", with the system's words.
std::string failure_words(const RuntimeFailure& failure);
// How a name that is not a normal file looks to the sysop: "is missing", "is a directory", ...
std::string kind_words(FileKind kind);
// The texts without repeats, each kept where it first stands.
std::vector<std::string> without_repeats(const std::vector<std::string>& texts);
// The texts joined by "; ".
std::string joined(const std::vector<std::string>& texts);
// "1 fault", "2 faults": a count and its word, in the plural where it is not one.
std::string counted(std::size_t n, const std::string& word);
// The faults (or notes) named in a line's finding; the rest are counted.
inline constexpr std::size_t faults_per_line = 3;
// The first few faults (or notes) of a line, of `count` in all, and how many more there are.
std::string faults_text(const std::vector<std::string>& faults, std::size_t count, const std::string& word = "fault");
// The first few faults (or notes) of a line, and how many more there are.
std::string faults_text(const std::vector<std::string>& faults, const std::string& word = "fault");

}  // namespace tavolen
