// The check's report: one line per finding, faults first, then the notes under their heading, then
// the summary; every line escaped for the sysop's terminal.
#include <set>

#include "check/node_check.h"
#include "session/text_rules.h"

namespace tavolen {

std::string format_finding(const NodeFinding& finding) {
  std::string out = finding.file;
  if (!finding.where.empty()) out += (out.empty() ? "" : " ") + finding.where;
  // A place that already reads "entry C" is not followed by "(entry C)" as well; entry 0 stands
  // for none.
  if (finding.entry != 0 && finding.where != std::string("entry ") + finding.entry) {
    out += std::string(" (entry ") + finding.entry + ")";
  }
  // Escaping comes last and covers the whole line, since the file name can hold raw bytes as well
  // as the text. With no file, place or entry, the colon is left out too.
  return escaped_for_terminal((out.empty() ? out : out + ": ") + finding.text);
}

std::string summary_line(const std::vector<NodeFinding>& findings) {
  // Sets count a name once however many findings it has, and a name with both severities stands in
  // both: two faults and one note in A.RIP count as 2 faults in 1 file and 1 note in 1 file.
  std::set<std::string> fault_files;
  std::set<std::string> note_files;
  std::size_t faults = 0;
  for (const NodeFinding& finding : findings) {
    const bool fault = finding.severity == Severity::fault;
    faults += fault ? 1 : 0;
    (fault ? fault_files : note_files).insert(finding.file);
  }
  const std::size_t notes = findings.size() - faults;
  if (findings.empty()) return "Node check: nothing wrong found.";
  const std::string note_words = counted(notes, "note") + " in " + counted(note_files.size(), "file");
  if (faults == 0) return "Node check: no faults; " + note_words + ".";
  const std::string fault_words = counted(faults, "fault") + " in " + counted(fault_files.size(), "file");
  return "Node check: " + fault_words + (notes == 0 ? "" : "; " + note_words) + ".";
}

// The notes' heading says what they are: all about the screens' RIPscrip, or things to know as well.
std::string findings_report(const std::vector<NodeFinding>& findings) {
  std::string faults;
  std::string notes;
  bool only_screens = true;
  for (const NodeFinding& finding : findings) {
    if (finding.severity == Severity::fault) {
      // The line break is added after the escaping, which would otherwise show it as an escaped
      // byte.
      faults += format_finding(finding) + "\n";
    } else {
      notes += "  " + format_finding(finding) + "\n";
      // One note of another kind, such as a port's, clears this for good, so the general heading
      // is used even if all the other notes concern screens.
      only_screens = only_screens && (finding.kind == FindingKind::rip_line || finding.kind == FindingKind::lone_lf_screen);
    }
  }
  if (notes.empty()) return faults;
  const char* heading =
      only_screens ? "Notes (outside the RIPscrip 1.54 letter, but drawn right by terminals such as SyncTERM and RIPtermJS):\n"
                   : "Notes (no faults: things to know, each with what to do, and RIPscrip outside the 1.54 letter "
                     "that terminals such as SyncTERM and RIPtermJS draw right):\n";
  return faults + heading + notes;
}

}  // namespace tavolen
