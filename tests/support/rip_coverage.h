// A model of the screen areas that the drawing commands of RIPscrip lines cover, with the clipboard
// followed from copy to paste: the tests of the door's screens check with it that every paste finds what
// it pastes and every drawing stays on the screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pictures/rip_checker.h"

namespace tavolen::rip {

// What one drawing command touches: the screen area it may change, or for a copy the area it reads.
struct Mark {
  std::string code;     // the command: "p", "o", "L", "R", "1C", "1P", ...
  Box box;              // the area covered
  bool reads = false;   // true for a copy to the clipboard, which reads the screen and changes nothing
  int line = 0;         // the number of the line (from 1) that holds the command
};

// The areas that a sequence of lines draws on, with the clipboard followed from copy to paste.
struct Coverage {
  std::vector<Mark> marks;          // every drawing, copy and paste command in order
  std::vector<std::string> errors;  // pastes without a clipboard, pastes off the screen, unmodelled drawing
  std::optional<Box> clipboard;     // the screen area last copied, once all lines have run
};

// Follows the drawing commands of `lines` (joined where continued); `clipboard` is what a paste finds
// before the first copy. A reset ("|*") erases the clipboard.
Coverage cover(const std::vector<std::string>& lines, std::optional<Box> clipboard = std::nullopt);


}  // namespace tavolen::rip
