// The node check: reads a node's files the way the door reads them and tells the sysop, before any
// caller does, what would break a session or spoil a screen. It only reads: no log, no port settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/platform.h"

namespace tavolen {

// One thing wrong with a node.
struct NodeFinding {
  std::string file;   // the file as the door names it ("FILELIST.DAT", "FOREST.RIP"), or the port ("COM1")
  std::string where;  // "line 7", "entry C" or "" for the file as a whole
  char entry = 0;     // 'A' to 'T' when the finding belongs to one chooser entry (or its screen file), else 0
  std::string text;   // what is wrong, as one sentence for the sysop
  bool operator==(const NodeFinding&) const = default;
};

// The findings of "FILELIST.DAT" in the working directory and of every screen file it names, entry by
// entry: a missing, unreadable, hidden or directory file, a name cut by the 13-column field, a label too
// wide for its button or holding characters that break the button line, RIPscrip lines a 1.54 terminal
// cannot parse, a short list, mixed line ends. A screen file named by several entries is read once; its
// findings carry the first of those entries' letter.
std::vector<NodeFinding> check_screen_list(FileSystem& files);

// Every finding of the node whose configuration file `config_name` names, as the door would be started
// with it in the working directory: the configuration file, the drop file and its values, the caller's
// port (looked at, never opened), and everything check_screen_list finds.
std::vector<NodeFinding> check_node(Platform& platform, std::string_view config_name);

// One finding as one line: "FOREST.RIP line 7 (entry G): ..." or "FILELIST.DAT entry C: ...".
std::string format_finding(const NodeFinding& finding);

// The last line of the check's report: how many findings, or that the node is ready.
std::string summary_line(const std::vector<NodeFinding>& findings);

// Checks the node and writes one line per finding and the summary line, each ended by "\n", to
// `report`; returns the exit status: 0 when nothing is wrong, 1 otherwise.
int run_node_check(Platform& platform, std::string_view config_name, std::string& report);

}  // namespace tavolen
