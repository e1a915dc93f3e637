/*
 * Runs the node's checks one after another over one shared list of findings: each check adds to
 * it, and take() hands it back at the end. The settings come first because the file, port and
 * access checks are judged by them. The full run then turns that list into report text and an exit
 * status.
 */
#include "check/node_check.h"

#include <algorithm>

#include "check/check_parts.h"
#include "session/text_rules.h"

namespace tavolen {

std::vector<NodeFinding> check_screen_list(FileSystem& files) {
  Findings out;
  check_entries(files, out);
  return out.take();
}

std::vector<NodeFinding> check_screen(FileSystem& files, std::string_view file) {
  Findings out;
  // Entry 0 means no entry, so a finding speaks of sending the file, not of choosing an entry.
  check_screen_file(files, 0, Text(file), out, false);
  return out.take();
}

std::vector<NodeFinding> check_node(Platform& platform, std::string_view config_name, const CheckContext& context) {
  Findings out;
  const SettingsInForce settings = check_settings(platform.files, context, out);
  check_node_files(platform, config_name, settings, out);
  check_entries(platform.files, out, settings.host_adds_cr());
  check_access(platform.files, settings, out);
  return out.take();
}

int run_node_check(Platform& platform, std::string_view config_name, std::string& report, bool fix,
                   const CheckContext& context) {
  const std::vector<NodeFinding> findings = check_node(platform, config_name, context);
  const auto faults = std::count_if(findings.begin(), findings.end(),
                                    [](const NodeFinding& finding) { return finding.severity == Severity::fault; });
  report += findings_report(findings);
  // The copies are written after the findings were gathered, so a fix changes neither the summary
  // nor the exit status of this run.
  if (fix) report += fix_lone_lf_screens(platform.files, findings);
  report += escaped_for_terminal(summary_line(findings)) + "\n";
  return faults == 0 ? 0 : 1;
}

}  // namespace tavolen
