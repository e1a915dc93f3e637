/*
 * Merges settings files into one map and answers lookups from the environment before that map.
 * Each later read overwrites names already held, so the system's file has to be read before the
 * gallery's for the gallery to win. Lookups and the export see only what has been read by then.
 */
#include "node_settings.h"

#include <cerrno>
#include <cstdlib>

#include "node_files.h"
#include "startup/settings_file.h"

namespace tavolen::node {

namespace {

// A settings file is a few lines; anything larger is no settings file.
constexpr std::size_t largest_settings_file = 65536;

// The environment's value of `name`, or "" when it is not set.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look alike from here on, so an empty one never hides a
  // file's value.
  return value ? value : "";
}

}  // namespace

std::string system_settings_path() {
  std::string path = environment("TAVOLEN_SYSTEM_SETTINGS");
  return path.empty() ? "/etc/tavolen/tavolen.conf" : path;
}

bool NodeSettings::read(int dir, const std::string& name, const std::string& shown_path, bool gallery,
                        std::string& problem) {
  FileRead file = read_regular_file(dir, name, false, largest_settings_file);
  if (!file.found()) {
    // ENOTDIR counts as missing too: part of the path is not a folder, so no such file can exist.
    if (file.error == ENOENT || file.error == ENOTDIR) return true;
    problem = "the settings file " + shown_path + " cannot be read: " + file.problem;
    return false;
  }
  SettingsFile settings = read_settings_file(file.bytes);
  if (gallery) {
    for (const Setting& setting : settings.settings)
      if (setting.name == "TAVOLEN_HOME")
        settings.faults.push_back({setting.line, concat("TAVOLEN_HOME cannot be set in the gallery's own settings "
                                                        "file: set it in the environment or in ",
                                                        system_settings_path())});
  }
  // Nothing is merged until the whole file has passed, so a refused file leaves the held settings
  // as they were. The message quotes the first fault and counts the rest: three faults end in
  // "(and 2 more lines ...)".
  if (!settings.faults.empty()) {
    const SettingsFault& first = settings.faults.front();
    problem = "the settings file " + shown_path + " line " + std::to_string(first.line) + ": " + first.text;
    if (settings.faults.size() > 1)
      problem += concat(" (and ", std::to_string(settings.faults.size() - 1), " more lines that are no setting)");
    return false;
  }
  for (const Setting& setting : settings.settings) from_files_[setting.name] = setting.value;
  return true;
}

std::string NodeSettings::value(const std::string& name, const std::string& fallback) const {
  std::string set = environment(name.c_str());
  if (!set.empty()) return set;
  auto found = from_files_.find(name);
  return found != from_files_.end() ? found->second : fallback;
}

void NodeSettings::export_missing() const {
  // The overwrite flag must be 1: a variable that is set but empty counts as lacking, and with 0
  // setenv would leave it empty.
  for (const auto& [name, value] : from_files_)
    if (environment(name.c_str()).empty()) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace tavolen::node
