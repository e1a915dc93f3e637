// The node check's findings, sorted to the gallery entries they belong to.
#pragma once

#include <vector>

#include "gallery.h"
#include "check/node_check.h"

namespace tavolen::rip {

// Each finding as a line beside its entry: a finding about a screen file goes beside every entry that
// names that file, one about the node as a whole (or FILELIST.DAT itself) at index 0.
EntryNotes sort_findings(const std::vector<NodeFinding>& findings, const NodeScreens& screens);

// The node check of FILELIST.DAT and its screens in the current directory, sorted to the entries.
EntryNotes node_notes(const NodeScreens& screens);
// The same over `files`.
EntryNotes node_notes(const NodeScreens& screens, FileSystem& files);

}  // namespace tavolen::rip
