#include "screens/rendition.h"

#include "screens/credits_screen.h"
#include "screens/enter_prompt.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "screens/screen_picture.h"
#include "screens/text_screens.h"

namespace tavolen {

namespace {

void send_lines(Door& door, const std::vector<Text>& lines) {
  for (const Text& line : lines) send_line(door, line);
}

void rip_opening(Door& door) {
  send_line(door, "\f");
  send_line(door, "!|*");
}

void rip_main_menu(Door& door) { send_lines(door, main_menu_lines()); }

void rip_chooser(Door& door) { send_lines(door, chooser_lines(door.screen_list)); }

void rip_credits(Door& door) {
  door.send_to_caller(door.state.crlf);
  send_lines(door, credits_lines_sent());
}

void text_opening_sent(Door& door) { door.send_to_caller(text_opening()); }

void text_main_menu_sent(Door& door) { door.send_to_caller(text_main_menu(door.state.charset)); }

void text_chooser_sent(Door& door) { door.send_to_caller(text_chooser(door.screen_list, door.state.charset)); }

void text_credits_sent(Door& door) { door.send_to_caller(text_credits(door.state.charset)); }

void text_enter_prompt_sent(Door& door) { door.send_to_caller(text_enter_prompt(door.state.charset)); }

// Indexed by Rendition.
constexpr ScreenRendition renditions[] = {
    {rip_opening, rip_main_menu, rip_chooser, rip_credits, send_rip_enter_prompt, send_screen_file},
    {text_opening_sent, text_main_menu_sent, text_chooser_sent, text_credits_sent, text_enter_prompt_sent,
     send_screen_picture},
};

}  // namespace

const ScreenRendition& rendition_of(const Door& door) {
  return renditions[static_cast<int>(door.state.rendition)];
}

}  // namespace tavolen
