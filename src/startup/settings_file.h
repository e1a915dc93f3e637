// The settings file: `TAVOLEN_*` settings written as NAME=value lines instead of the environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavolen {

// One setting read from a line of the file (lines counted from 1).
struct Setting {
  std::string name;
  std::string value;
  int line;
};

// A line that is no setting, with what is wrong with it.
struct SettingsFault {
  int line;
  std::string text;
};

// Everything a settings file says, in the order of its lines.
struct SettingsFile {
  std::vector<Setting> settings;
  std::vector<SettingsFault> faults;
};

// Reads `text` as NAME=value lines, `#` comment lines and blank lines; blanks (spaces and tabs)
// around `=` and at both ends are trimmed and a value may be held in double quotes. Pure: no I/O.
SettingsFile read_settings_file(std::string_view text);

// True for the TAVOLEN_* names that the door and the wrapper read.
bool is_known_setting(std::string_view name);

}  // namespace tavolen
