/*
 * Picks the prompt by rendition and holds the screen until the caller presses Enter.
 */
#include "screens/enter_prompt.h"

#include "screens/rendition.h"
#include "screens/screen_flow.h"
#include "supervision/command_input.h"

namespace tavolen {

void send_enter_prompt(Door& door) { rendition_of(door).send_enter_prompt(door); }

void send_rip_enter_prompt(Door& door) {
  send_line(door, "!|1K");
  send_line(door, "!|1K|1B00000207QA020F000C080400020D04000000|w0000000000|Y00000100");
  send_line(door, "!|1U058X3C970020<>-=< Enter >=-<>^M|#|#|#");
}

void wait_for_enter(Door& door) {
  // Only pending input is dropped here; a CR already in command_key ends the wait at once.
  door.discard_caller_input();
  while (door.command_key != "\r") wait_for_command(door);
}

}  // namespace tavolen
