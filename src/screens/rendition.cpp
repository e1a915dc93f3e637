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

// Clears the text screen: colours reset, the screen erased, the cursor home.
void text_opening_sent(Door& door) { door.send_to_caller(text_opening()); }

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
    {rip_opening, rip_main_menu, rip_chooser, rip_credits, send_rip_enter_prompt, send_screen_file},
    {text_opening_sent, text_main_menu_sent, text_chooser_sent, text_credits_sent, text_enter_prompt_sent,
     send_screen_picture},
};

const Text closing_banner = "\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m";

}  // namespace

const ScreenRendition& rendition_of(const Door& door) {
  return renditions[static_cast<int>(door.state.rendition)];
}

// Indexed by Rendition. A terminal without RIPscrip would show the window reset as text.
ClosingTable closing_table() {
  return {{
      {{"\f\r\n", "!|*\r\n"}, {closing_banner + "\r\n", "\r\n"}},
      {{"\f\r\n"}, {closing_banner + "\r\n", "\r\n"}},
  }};
}

}  // namespace tavolen
