#include "platform/dos_name.h"

#include <cctype>
#include <utility>

namespace tavolen {

namespace {

// True for the separators of a DOS name; a Linux sysop's slash is taken as one too.
bool is_separator(char c) { return c == '\\' || c == '/'; }

// True when `name` starts with a drive letter and a colon.
bool has_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

}  // namespace

std::optional<DosPath> split_dos_name(std::string_view dos_name) {
  if (dos_name.empty() || dos_name.find('\0') != std::string_view::npos) return std::nullopt;
  DosPath path;
  if (has_drive(dos_name)) {
    path.from_root = true;
    dos_name.remove_prefix(2);
  }
  if (!dos_name.empty() && is_separator(dos_name.front())) path.from_root = true;
  std::string component;
  for (char c : dos_name) {
    if (!is_separator(c)) component += c;
    else if (!component.empty()) path.components.push_back(std::exchange(component, {}));
  }
  if (!component.empty()) path.components.push_back(component);
  return path;
}

}  // namespace tavolen
