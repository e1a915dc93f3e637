// --fix: a copy with CR LF line ends beside each screen whose lines end in LF alone, never over a file.
#include <set>

#include "check/check_parts.h"
#include "check/node_check.h"
#include "session/text_rules.h"

namespace tavolen {

std::string crlf_copy_name(std::string_view screen) {
  const std::string name = linux_name(screen);
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".CRLF";
  return name.substr(0, dot) + ".CRLF" + name.substr(dot);
}

namespace {

constexpr char ctrl_z = 26;

// Writes the copy of `screen` with CR LF line ends as crlf_copy_name names it: every LF without a CR
// before it gets one, up to the first Ctrl-Z; what follows it (a SAUCE record) is copied byte for byte.
// Returns the line for the report.
std::string write_crlf_copy(FileSystem& files, const std::string& screen) {
  const std::string copy = crlf_copy_name(screen);
  if (files.file_kind(copy) != FileKind::missing) {
    return "Not fixed: " + copy + " is there already; the check writes no file over another. Remove it and run --fix again.";
  }
  try {
    const std::unique_ptr<ReadableFile> file = files.open_gallery_file(screen);
    std::string converted;
    char buffer[65536];
    bool after_cr = false;
    bool after_ctrl_z = false;
    while (const std::size_t got = file->read(buffer, sizeof buffer)) {
      for (std::size_t i = 0; i < got; ++i) {
        const char c = buffer[i];
        if (c == '\n' && !after_cr && !after_ctrl_z) converted += '\r';
        converted += c;
        after_cr = c == '\r';
        after_ctrl_z = after_ctrl_z || c == ctrl_z;
      }
    }
    // Written whole under a temporary name in the screen's own folder, held by descriptor, then moved
    // into place: a folder swapped for a link meanwhile stops the copy instead of redirecting it.
    files.write_gallery_file(copy, converted, false);
  } catch (const RuntimeFailure& failure) {
    return "Not fixed: " + linux_name(screen) + " to " + copy + ": " + failure_words(failure) + ".";
  }
  return "Fixed: wrote " + copy + ", a copy of " + linux_name(screen) + " with CR LF line ends; " +
         linux_name(screen) + " is unchanged. To use the copy, move it over the screen: mv " + copy + " " +
         linux_name(screen);
}

}  // namespace

std::string fix_lone_lf_screens(FileSystem& files, const std::vector<NodeFinding>& findings) {
  std::string report;
  std::set<std::string> fixed;
  for (const NodeFinding& finding : findings) {
    if (finding.kind == FindingKind::lone_lf_screen && fixed.insert(finding.file).second) {
      report += escaped_for_terminal(write_crlf_copy(files, finding.file)) + "\n";
    }
  }
  if (fixed.empty()) report += "Nothing to fix: no screen has lines that end in LF alone.\n";
  return report;
}

}  // namespace tavolen
