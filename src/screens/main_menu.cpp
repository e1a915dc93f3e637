/*
 * Sends the main menu and turns the caller's key into the next screen. The RIPscrip lines are
 * built here from fixed text and generated decoration, and the RIPscrip rendition calls back for
 * them. The text rendition sends its own menu, but the key loop serves both.
 */
#include "screens/main_menu.h"

#include "screens/decoration.h"
#include "screens/rendition.h"
#include "supervision/command_input.h"
#include "supervision/return_to_bbs.h"
#include "supervision/time_limit.h"

namespace tavolen {

namespace {

void append(std::vector<Text>& lines, const std::vector<Text>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

}  // namespace

std::vector<Text> main_menu_lines() {
  std::vector<Text> lines = {"\f", "!|1K", "!|*", "!|1K|*|w0J0B1R0F00"};
  append(lines, main_menu_decoration());
  append(lines, {
      "!|R1E48GY8G|1B00000206JK000F0004040400000404000000|Y04000600",
      "!|1U1Y0CGO1G0000<>The    Korvenda<>|Y0A000400|c00|@6H00RIP|c06|@6J02RIP|c0C",
      "!|@6L04RIP|Y02000400|1UAK1LGY1Q0000<>" + publisher_notice() + "<>",
      "!|1U1O1J501Q0000<>Version 1.20<>|c00|p051O4G2S4G2S5K1O5K1O5K|S010C",
  });
  // Must follow the version line: its polygon, 1O4G to 2S5K in base 36, is (60,160) to (100,200),
  // the square at kLeftBox that the first wedges are drawn on.
  append(lines, main_menu_side_boxes());
  append(lines, {
      "!|1B00000207QE020F000F080700020F07000000|1U1Y4W2I5C2B00<>S<>S",
      "!|1U1Y682I6O2900<>Q<>Q|1U1Y7K2I802A00<>R<>R",
      "!|1B00000206XS020F000F080700000F07000000|1U3C4WF05C0000<>Show Me Some RIP\\!<>",
      "!|1U3C68F06O0000<>Quit Back To The BBS\\!<>|1U3C7KF0800000<>RIP By Vorn\\!<>|#|#|#",
      "",
      "",
  });
  return lines;
}

Screen main_menu(Door& door) {
  begin_screen(door);
  rendition_of(door).send_main_menu(door);
  door.print_line("Displaying Main Menu to caller. Waiting for command.");
  check_time_and_status(door);
  // Dropped after the menu is out, so keys typed ahead choose nothing.
  door.discard_caller_input();
  door.command_key.clear();
  while (door.command_key != "S" && door.command_key != "Q" && door.command_key != "R") {
    wait_for_command(door);
  }
  if (door.command_key == "Q") {
    door.ending = "the caller quit";
    return_to_bbs(door);
  }
  return door.command_key == "S" ? Screen::screen_chooser : Screen::credits_screen;
}

}  // namespace tavolen
