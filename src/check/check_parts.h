// The parts of the node check, each in a file of its own: the node's input files and port, the screen
// list's entries, the screens' lines, the report and --fix.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "check/node_check.h"
#include "platform/platform.h"
#include "session/session_state.h"

namespace tavolen {

// ---- The settings (settings_checks.cpp)

// The TAVOLEN_* settings in force for the door, each with where it was given.
struct SettingsInForce {
  struct Value {
    std::string value;
    std::string file;  // the settings file, empty for the environment
    int line = 0;      // its line there
  };
  std::map<std::string, Value> values;
  // The value of `name`, empty when it is not set.
  std::string value(const char* name) const;
  // Whether the host turns each LF the door sends into CR LF (TAVOLEN_LINE_ENDS=lf, the wrapper's
  // --host-adds-cr): a screen's lone LF reaches the caller as CR LF then.
  bool host_adds_cr() const { return value("TAVOLEN_LINE_ENDS") == "lf"; }
};

// Reads the settings files (later over earlier) and the environment over them, and adds the faults of
// every value the door's own readers refuse and of every line a settings file cannot be read at.
SettingsInForce check_settings(FileSystem& files, const CheckContext& context, Findings& out);

// ---- Who may write the gallery (access_checks.cpp)

// Adds the faults of a gallery, a log or a transcript the doors' user could not write, and the notes of
// folders of the gallery that others may write.
void check_access(FileSystem& files, const SettingsInForce& settings, Findings& out);

// ---- The node's input files (node_files.cpp)

// The first bytes of an input file the door reads `lines` lines of, as many as those lines can hold, or
// nothing with a finding why it cannot be read. Anything but a plain file (a directory, a FIFO, a device)
// is a finding and never opened, so the check cannot wait on a FIFO or read a device without end.
std::optional<std::string> read_input(FileSystem& files, const Text& name, int lines, Findings& out,
                                      const std::string& origin = "");
// Adds the finding of mixed line ends in an input file (the configuration file, the drop file, the
// screen list) among its first `max_lines` lines, if any.
void check_line_ends(const Text& file, std::string_view content, int max_lines, Findings& out);
// Adds the findings of the configuration file named on the command line, of the drop file it leads to
// and of the caller's port.
void check_node_files(Platform& platform, std::string_view config_name, const SettingsInForce& settings,
                      Findings& out);

// ---- The screen list's entries (entry_checks.cpp)

// Adds the findings of "FILELIST.DAT" and of every screen file it names.
// A screen whose lines end in LF alone is a note when the host adds the CR (`host_adds_cr`).
void check_entries(FileSystem& files, Findings& out, bool host_adds_cr = false);

// ---- The screen files and their lines (screen_file_checks.cpp)

// Adds the findings of one entry's screen file (`entry` 0 for a file the sysop names), found and read as
// the chooser does: only a plain file inside the gallery directory is opened. A file the sysop names
// (`gallery` false) may lie anywhere.
void check_screen_file(FileSystem& files, char entry, const Text& file, Findings& out, bool gallery = true,
                       bool host_adds_cr = false);

// ---- --fix (fix.cpp)

// Writes a copy with CR LF line ends beside every screen that a finding of kind lone_lf_screen names,
// once each; returns the report's lines, each ended by "\n".
std::string fix_lone_lf_screens(FileSystem& files, const std::vector<NodeFinding>& findings);

}  // namespace tavolen
