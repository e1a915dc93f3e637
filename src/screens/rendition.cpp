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

// The text screen cleared to black, light grey in force for a notice without colours of its own.
void text_closing_sent(Door& door) { door.send_to_caller(text_closing_opening()); }

// Over a picture the warning takes the two rows above the prompt, and the cursor goes back behind the
// prompt: no line end, so the picture stays where it is.
void text_idle_warning(Door& door) {
  const int prompt_row = door.state.picture_prompt_row;
  if (prompt_row < 3) return send_idle_warning_below(door);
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
     {send_rip_closing_opening, send_idle_warning_below}},
    {text_opening_sent, text_main_menu_sent, text_chooser_sent, text_credits_sent, text_enter_prompt_sent,
     send_screen_picture, {text_closing_sent, text_idle_warning}},
};

}  // namespace

const ScreenRendition& rendition_of(const Door& door) {
  return renditions[static_cast<int>(door.state.rendition)];
}

void set_rendition(Door& door, Rendition rendition) {
  door.state.rendition = rendition;
  door.closing_rendition = &renditions[static_cast<int>(rendition)].closing;
}

}  // namespace tavolen
