// The drawn decoration of the door's three RIPscrip screens (main menu, credits, chooser) and the texts
// that go into the screens' labels: the publisher's notice and the eight credits lines. Every line is
// returned without its CR LF; the screens send one line per call and add CR LF. The first line of each
// screen's decoration sets write mode copy and a solid one-pixel line ("|W00|=00000001"), which a
// previous screen may have changed and the window reset leaves as they were.
#pragma once

#include <string>
#include <vector>

namespace tavolen {

// The main menu's ten decoration lines: header band, title plate, main panel and posts. They leave the
// drawing colour light red for the main panel's outline and a solid black fill for the first side box.
std::vector<std::string> main_menu_decoration();
// The main menu's six side-box lines, which finish the left box that the version line begins, draw the
// right one and copy both to the other command rows; the last ends with the font command "|Y02000500".
std::vector<std::string> main_menu_side_boxes();
// The publisher's notice for the main menu's notice label: plain text, "!" written "\!".
std::string publisher_notice();
// The credits screen's two decoration lines: the panel and its corner squares, leaving the drawing
// colour light red for the two square outlines that follow them.
std::vector<std::string> credits_decoration();
// The eight credits texts, one per label line of the credits screen, "!" written "\!".
std::vector<std::string> credits_lines();
// The chooser's seven decoration lines: header band, panel, posts and corner squares. They leave the
// corner square on the clipboard for the two lower corners that the chooser pastes next.
std::vector<std::string> chooser_decoration();

}  // namespace tavolen
