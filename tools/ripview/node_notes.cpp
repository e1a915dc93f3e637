/*
 * Runs the node check and groups its findings by gallery entry. The overload without a file system
 * supplies the POSIX one, the other runs the check, and the sorting tests each finding against
 * every entry.
 */
#include "node_notes.h"

#include <algorithm>
#include <cctype>

#include "platform/posix_file_system.h"

namespace tavolen::rip {

namespace {

// Whether two DOS names are the same name: DOS names ignore case.
bool same_name(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

EntryNotes sort_findings(const std::vector<NodeFinding>& findings, const NodeScreens& screens) {
  EntryNotes notes;
  for (const NodeFinding& finding : findings) {
    const std::string line = format_finding(finding);
    bool placed = false;
    for (const GalleryEntry& entry : screens.entries) {
      const bool own = finding.entry == entry.letter;
      // A finding about FILELIST.DAT never matches by file name, even if an entry lists that file;
      // only its entry letter can place it.
      const bool same_file = entry.listed && !same_name(finding.file, "FILELIST.DAT") &&
                             same_name(finding.file, linux_name(entry.file_name));
      if (!own && !same_file) continue;
      // Letters count from '@', so 'A' lands at 1 and 'B' at 2, leaving 0 for findings that match
      // no entry.
      notes[static_cast<std::size_t>(entry.letter - '@')].emplace_back(line, finding.severity);
      placed = true;
    }
    if (!placed) notes[0].emplace_back(line, finding.severity);
  }
  return notes;
}

EntryNotes node_notes(const NodeScreens& screens, FileSystem& files) {
  return sort_findings(check_screen_list(files), screens);
}

EntryNotes node_notes(const NodeScreens& screens) {
  PosixFileSystem files;
  return node_notes(screens, files);
}

}  // namespace tavolen::rip
