// DOS names taken apart, without looking at any disk.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolen {

// A DOS name taken apart: whether it starts at the root, and its components in order.
struct DosPath {
  bool from_root = false;
  std::vector<std::string> components;
  bool operator==(const DosPath&) const = default;
};

// Splits a DOS name at backslashes (and slashes); a leading drive letter and colon stands for the root,
// empty components are skipped. Nothing when the name is unusable: empty, or holding a NUL byte.
std::optional<DosPath> split_dos_name(std::string_view dos_name);

}  // namespace tavolen
