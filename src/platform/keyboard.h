// The sysop's local keyboard.
#pragma once

#include <optional>
#include <string>

namespace tavolen {

// One key press: a function key F1 to F4 (in any shift state), or the key's text.
struct KeyPress {
  int function_key = 0;  // 1 to 4 for F1 to F4, else 0
  std::string text;      // one character, or code 0 then the PC scan code for an extended key
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key pressed, without waiting; nothing when no key is waiting or there is no keyboard.
  virtual std::optional<KeyPress> next_key() = 0;
};

// The two-character text of an extended key with PC scan code `scan`.
inline std::string extended_key(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

}  // namespace tavolen
