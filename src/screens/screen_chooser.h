// The chooser of twenty screens, A to T, and the display of the chosen screen file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/screen_flow.h"

namespace tavolen {

// The chooser's lines from its second form feed to its end of scene, without CR LF, with the
// descriptions of `screens` as button labels.
std::vector<Text> chooser_lines(const ScreenList& screens);

// The chooser's buttons are 260 pixels wide ("78"), their labels drawn in font 0 (8 pixels a character at
// size 1) with a drop shadow one pixel to the right, "(A) " before the description.
constexpr int button_width = 260;
constexpr int label_letters = 4;
// The width in pixels of a button label (letters and description) as the chooser draws it.
int label_width(std::string_view label);
// The most characters of a description that fit its button after "(A) ": 28.
constexpr int label_room = (button_width - 1) / 8 - label_letters;

// The chooser's label of an entry: its description, or its file name where the description is empty.
Text label_description(const ScreenEntry& entry);

// What entry k's button becomes with `entry`'s label, the other buttons holding a harmless label meanwhile
// so that whatever breaks belongs to this entry: the label as the caller sees it (escapes undone) when
// the button is sound; else, what the caller gets instead and what a RIPscrip 1.54 parser says of the
// chooser's lines (each once, its column still counted in the line the door builds).
struct ButtonAnswer {
  std::optional<std::string> shown;  // the label as the caller sees it, when nothing breaks
  std::vector<std::string> reasons;  // "button C shows ... and sends ...", a changed count of buttons, ...
  std::vector<std::string> faults;   // the parser's faults of the chooser's lines
  std::vector<std::string> notes;    // its notes: outside the 1.54 letter, drawn as they stand (a bare "!")
};
ButtonAnswer button_with_label(int k, const ScreenEntry& entry);

// Gives every empty description its file name, sends the chooser and waits for A to T or X.
Screen screen_chooser(Door& door);

// Sends the screen file line by line as it is read, each line with CR LF, up to its first Ctrl-Z.
void send_screen_file(Door& door, const Text& file_name);

// Sends the chosen entry's screen file (its lines, or its picture) and the Enter prompt, and waits for Enter; X goes
// back to the main menu, and a missing file straight back to the chooser.
Screen show_chosen_screen(Door& door);

}  // namespace tavolen
