#include "startup/settings_file.h"

#include <algorithm>
#include <array>

namespace tavolen {

namespace {

// Every setting of the door (its lines, console, pictures, fonts) and of the host wrapper.
constexpr std::array<std::string_view, 16> known_settings = {
    "TAVOLEN_HOME",          "TAVOLEN_CONSOLE",     "TAVOLEN_DOOR",        "TAVOLEN_RUNTIME_DIR",
    "TAVOLEN_COM1",          "TAVOLEN_COM2",        "TAVOLEN_COM3",        "TAVOLEN_COM4",
    "TAVOLEN_STALL_SECONDS", "TAVOLEN_LINE_ENDS",   "TAVOLEN_WITHOUT_RIP", "TAVOLEN_PICTURES",
    "TAVOLEN_CHARSET",       "TAVOLEN_CONSOLE_FONT", "TAVOLEN_HERSHEY_DIR", "TAVOLEN_WINDOW",
};

constexpr std::string_view blanks = " \t";

// `text` without blanks at either end; a CR before the line's LF (a file saved by a DOS editor)
// counts as a blank.
std::string_view trimmed(std::string_view text) {
  const std::string_view ends = " \t\r";
  const std::size_t first = text.find_first_not_of(ends);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(ends) - first + 1);
}

// The value as written: quotes around it taken off. False for a quote that opens and never closes.
bool unquoted(std::string_view value, std::string& result) {
  if (value.empty() || value.front() != '"') {
    result = std::string(value);
    return true;
  }
  if (value.size() < 2 || value.back() != '"') return false;
  result = std::string(value.substr(1, value.size() - 2));
  return true;
}

// What is wrong with `name` as a setting's name, or "" when nothing is.
std::string fault_of_name(std::string_view name) {
  std::string quoted = "\"";
  quoted += name;
  quoted += '"';
  if (name.empty()) return "a setting without a name before '='";
  if (!name.starts_with("TAVOLEN_")) return quoted + " is not a setting: every name begins TAVOLEN_";
  if (name.find_first_of(blanks) != std::string_view::npos) return quoted + " is not a name: it holds a blank";
  if (!is_known_setting(name)) return quoted + " is no setting of the door or of tavolen-node";
  return {};
}

// Reads one line (already without its LF) into `file`.
void read_line(std::string_view raw, int number, SettingsFile& file) {
  const std::string_view line = trimmed(raw);
  if (line.empty() || line.front() == '#') return;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    file.faults.push_back({number, "no '=' in the line: a setting is written NAME=value"});
    return;
  }
  const std::string_view name = trimmed(line.substr(0, equals));
  std::string fault = fault_of_name(name);
  if (!fault.empty()) {
    file.faults.push_back({number, fault});
    return;
  }
  std::string value;
  if (!unquoted(trimmed(line.substr(equals + 1)), value)) {
    file.faults.push_back({number, std::string(name) + ": the value's opening quote is never closed"});
    return;
  }
  file.settings.push_back({std::string(name), value, number});
}

}  // namespace

SettingsFile read_settings_file(std::string_view text) {
  SettingsFile file;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    read_line(text.substr(start, end - start), ++number, file);
    start = end + 1;
  }
  return file;
}

bool is_known_setting(std::string_view name) {
  return std::find(known_settings.begin(), known_settings.end(), name) != known_settings.end();
}

}  // namespace tavolen
