// The wrapper's settings: the environment, then the gallery's tavolen.conf, then the system's
// /etc/tavolen/tavolen.conf, then the defaults.
#pragma once

#include <map>
#include <string>

namespace tavolen::node {

// The system's settings file, unless TAVOLEN_SYSTEM_SETTINGS names another (an installation under
// another prefix, a test).
std::string system_settings_path();

// The gallery's own settings file, in TAVOLEN_HOME.
inline constexpr const char* gallery_settings_name = "tavolen.conf";

// The settings read from the files, by name; the gallery's over the system's.
class NodeSettings {
 public:
  // Reads the settings file `name` of the folder `dir` (AT_FDCWD for a path) over what is held; a
  // missing file says nothing. False, with `problem` set, for a file that cannot be read or has a line
  // that is no setting; `gallery` refuses TAVOLEN_HOME, which must be known before the gallery is.
  bool read(int dir, const std::string& name, const std::string& shown_path, bool gallery, std::string& problem);
  // The value of `name`: the environment's when set and not empty, else the files', else `fallback`.
  std::string value(const std::string& name, const std::string& fallback = {}) const;
  // Exports each setting of the files that the environment lacks.
  void export_missing() const;

 private:
  std::map<std::string, std::string> from_files_;
};

}  // namespace tavolen::node
