// The node check: reads a node's files the way the door reads them and tells the sysop, before any
// caller does, what would break a session or spoil a screen. It only reads: no log, no port settings.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "session/text_rules.h"

namespace tavolen {

// What the check knows of the door's settings beyond the node's files.
struct CheckContext {
  // The TAVOLEN_* variables of the environment the door would be started with.
  std::map<std::string, std::string> environment;
  // The settings files read under the environment, later ones over earlier ones ("/etc/tavolen/tavolen.conf",
  // then the gallery's "tavolen.conf"); a file that is not there is skipped.
  std::vector<std::string> settings_files;
  // Puts a setting taken from a settings file into force for the door's own readers of the environment
  // (the caller's port), as the wrapper does for the door; nothing in the tests.
  std::function<void(const std::string& name, const std::string& value)> adopt;
};

// The findings of "FILELIST.DAT" in the working directory and of every screen file it names, entry by
// entry: a missing, unreadable, hidden or directory file, a name cut by the 13-column field, a label too
// wide for its button or holding characters that break the button line, RIPscrip lines a 1.54 terminal
// cannot parse, a short list, mixed line ends. A screen file named by several entries is read once; its
// findings carry the first of those entries' letter.
std::vector<NodeFinding> check_screen_list(FileSystem& files);

// The findings of one screen file that the sysop names (anywhere: it is not taken from a gallery), as
// check_screen_list finds them for an entry's screen: what it is if not a plain file (never opened
// then), its RIPscrip lines, its line ends.
std::vector<NodeFinding> check_screen(FileSystem& files, std::string_view file);

// Every finding of the node whose configuration file `config_name` names, as the door would be started
// with it in the working directory: its settings (the context's environment over its settings files),
// the configuration file, the drop file and its values, the caller's port (looked at, never opened),
// everything check_screen_list finds, and who may write the gallery, its logs and the transcript.
std::vector<NodeFinding> check_node(Platform& platform, std::string_view config_name,
                                    const CheckContext& context = {});

// Whether `description`, as entry k's FILELIST.DAT description (RIPscrip escapes as written), makes a
// sound chooser button that fits: the check would find no fault in it.
bool label_fits_button(int k, const std::string& description);

// One finding as one line: "FOREST.RIP line 7 (entry G): ..." or "FILELIST.DAT entry C: ...", every
// control byte and every byte over 0x7E shown as \xNN, so that nothing raw reaches a terminal.
std::string format_finding(const NodeFinding& finding);

// The findings as the report shows them: one line per fault, then the notes apart under their own
// heading, each line escaped and ended by "\n"; empty when there are none.
std::string findings_report(const std::vector<NodeFinding>& findings);

// The last line of the check's report: how many faults and notes, or that the node is ready.
std::string summary_line(const std::vector<NodeFinding>& findings);

// The name beside `screen` that --fix writes its copy with CR LF line ends to: "ART/BD-GHETO.RIP" ->
// "ART/BD-GHETO.CRLF.RIP".
std::string crlf_copy_name(std::string_view screen);

// Checks the node and writes the faults, then the notes apart, then the summary line, each ended by
// "\n", to `report`. With `fix`, each screen whose lines end in LF alone gets a copy with CR LF line
// ends beside it (never over it, nor over a file already there), and the report says where. Returns the
// exit status: 0 when no fault is found (notes or not), 1 otherwise.
int run_node_check(Platform& platform, std::string_view config_name, std::string& report, bool fix = false,
                   const CheckContext& context = {});

}  // namespace tavolen
