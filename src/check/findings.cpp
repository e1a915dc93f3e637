/*
 * Collects the node check's findings and builds the phrases they are worded with. Every finding
 * enters the list through Findings::add, which rewrites its file name with linux_name, so code
 * that compares findings by file, as --fix does, meets one spelling. The other functions keep no
 * state: they turn failures, file kinds and lists of faults into text.
 */
#include "check/findings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "errors/error_trap.h"
#include "platform/dos_name.h"

namespace tavolen {


std::string linux_name(std::string_view dos_name) {
  // A name that does not split, or has no components, comes back as given.
  const std::optional<DosPath> path = split_dos_name(dos_name);
  if (!path || path->components.empty()) return std::string(dos_name);
  std::string out = path->from_root ? "/" : "";
  for (std::size_t i = 0; i < path->components.size(); ++i) out += (i == 0 ? "" : "/") + path->components[i];
  return out;
}

void Findings::add(const std::string& file, std::string where, char entry, std::string text, Severity severity,
                   FindingKind kind) {
  list_.push_back({linux_name(file), std::move(where), entry, std::move(text), severity, kind});
}

void Findings::add_entry(char entry, std::string text, Severity severity, FindingKind kind) {
  add("FILELIST.DAT", std::string("entry ") + entry, entry, std::move(text), severity, kind);
}

std::string failure_words(const RuntimeFailure& failure) {
  std::string out = "error " + std::to_string(failure.number) + " (" + failure_message(failure.number).text + ")";
  return failure.detail.empty() ? out : out + ", " + failure.detail;
}

std::string kind_words(FileKind kind) {
  // Indexed by the value of FileKind, so the words must stay in the order of its enumerators, one
  // for each.
  static constexpr std::array<const char*, 6> words = {"is missing", "is a normal file", "is hidden",
                                                       "is a directory", "is not a plain file",
                                                       "leads outside the gallery directory"};
  return words[static_cast<std::size_t>(kind)];
}

std::vector<std::string> without_repeats(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  // The views point into `texts`, which does not change here; views into `kept` could dangle when
  // it grows.
  std::unordered_set<std::string_view> seen;  // a search through `kept` made long lists cost their square
  for (const std::string& text : texts) {
    if (seen.insert(text).second) kept.push_back(text);
  }
  return kept;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += "; ";
    out += text;
  }
  return out;
}

std::string counted(std::size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string faults_text(const std::vector<std::string>& faults, std::size_t count, const std::string& word) {
  // `count` may exceed the faults passed in. With five faults and a count of 5, three are joined
  // and "; and 2 more faults" follows.
  const std::size_t shown = std::min(faults.size(), faults_per_line);
  const std::string first = joined({faults.begin(), faults.begin() + static_cast<std::ptrdiff_t>(shown)});
  return count <= shown ? first : first + "; and " + counted(count - shown, "more " + word);
}

std::string faults_text(const std::vector<std::string>& faults, const std::string& word) {
  return faults_text(faults, faults.size(), word);
}

}  // namespace tavolen
