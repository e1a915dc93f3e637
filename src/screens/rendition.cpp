#include "screens/rendition.h"

#include "screens/credits_screen.h"
#include "screens/enter_prompt.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "screens/screen_picture.h"
#include "screens/text_screens.h"

namespace tavolen {

namespace {

// Sends RIPscrip lines one call each, each with its CR LF.
void send_lines(Door& door, const std::vector<Text>& lines) {
  for (const Text& line : lines) send_line(door, line);
}

// The form feed line and the window reset.
void rip_opening(Door& door) {
  send_line(door, "\f");
  send_line(door, "!|*");
}

// The RIPscrip main menu from its second form feed on.
void rip_main_menu(Door& door) { send_lines(door, main_menu_lines()); }

// The RIPscrip chooser with the session's descriptions.
void rip_chooser(Door& door) { send_lines(door, chooser_lines(door.screen_list)); }

// The empty line, then the RIPscrip credits up to the last credits line.
void rip_credits(Door& door) {
  door.send_to_caller(door.state.crlf);
  send_lines(door, credits_lines_sent());
}

// Clears the text screen: colours reset, the screen erased, the cursor home; no picture stands there.
void text_opening_sent(Door& door) {
  door.send_to_caller(text_opening());
  door.state.picture_prompt_row = 0;
}

// The form feed line and the window reset, in one call each as they always went; CR LF as such, since
// a failure may be trapped before the session's line end is set.
void rip_closing_opening(Door& door) {
  door.send_to_caller("\f\r\n");
  door.send_to_caller("!|*\r\n");
}

// The text screen cleared to black, light grey in force for a notice without colours of its own.
void text_closing_sent(Door& door) { door.send_to_caller(text_closing_opening()); }

const Text idle_warning_first = "  \033[1;37mYou have another minute to execute a command, or";
const Text idle_warning_second = "  you will be returned to the BBS!";

// The warning below the cursor's line, each line ended.
void idle_warning_below(Door& door) {
  const Text& crlf = door.state.crlf;
  door.send_to_caller(crlf);
  door.send_to_caller(idle_warning_first + crlf);
  door.send_to_caller(idle_warning_second + crlf);
}

// Over a picture the warning takes the two rows above the prompt, and the cursor goes back behind the
// prompt: no line end, so the picture stays where it is.
void text_idle_warning(Door& door) {
  const int prompt_row = door.state.picture_prompt_row;
  if (prompt_row < 3) return idle_warning_below(door);
  auto at = [](int row) { return "\033[" + std::to_string(row) + ";1H\033[2K"; };
  door.send_to_caller(at(prompt_row - 2) + idle_warning_first + "\033[0m");
  door.send_to_caller(at(prompt_row - 1) + "\033[1;37m" + idle_warning_second + "\033[0m");
  door.send_to_caller("\033[" + std::to_string(prompt_row) + ";" +
                      std::to_string(1 + static_cast<int>(text_enter_prompt_width())) + "H");
}

// The text main menu in the session's character set.
void text_main_menu_sent(Door& door) { door.send_to_caller(text_main_menu(door.state.charset)); }

// The text chooser in the session's character set.
void text_chooser_sent(Door& door) { door.send_to_caller(text_chooser(door.screen_list, door.state.charset)); }

// The text credits in the session's character set.
void text_credits_sent(Door& door) { door.send_to_caller(text_credits(door.state.charset)); }

// The text Enter prompt at the start of the cursor's row.
void text_enter_prompt_sent(Door& door) { door.send_to_caller(text_enter_prompt(door.state.charset)); }

// Indexed by Rendition.
constexpr ScreenRendition renditions[] = {
    {rip_opening, rip_main_menu, rip_chooser, rip_credits, send_rip_enter_prompt, send_screen_file,
     rip_closing_opening, idle_warning_below},
    {text_opening_sent, text_main_menu_sent, text_chooser_sent, text_credits_sent, text_enter_prompt_sent,
     send_screen_picture, text_closing_sent, text_idle_warning},
};

}  // namespace

const ScreenRendition& rendition_of(const Door& door) {
  return renditions[static_cast<int>(door.state.rendition)];
}

}  // namespace tavolen
