/*
 * Runs the door's screens as a loop over a table of routines, where each routine's return value
 * picks the next, and holds the line sending and opening steps they share.
 */
#include "screens/screen_flow.h"

#include "screens/credits_screen.h"
#include "screens/main_menu.h"
#include "screens/rendition.h"
#include "screens/screen_chooser.h"
#include "supervision/time_limit.h"

namespace tavolen {

namespace {

using ScreenRoutine = Screen (*)(Door&);

// Indexed by Screen.
constexpr ScreenRoutine screen_routines[] = {main_menu, screen_chooser, show_chosen_screen, credits_screen};

}  // namespace

void run_screens(Door& door, Screen first) {
  Screen next = first;
  // The index is unchecked, so a new Screen value needs its routine at the same position in the
  // table: credits_screen is 3, the fourth entry.
  for (;;) next = screen_routines[static_cast<int>(next)](door);
}

void send_line(Door& door, const Text& text) { door.send_to_caller(text + door.state.crlf); }

void begin_screen(Door& door) {
  rendition_of(door).send_opening(door);
  // Overwritten at each opening, so idle time from an earlier screen is not carried over.
  door.state.activity_mark = door.clock();
  door.clear_view_port();
  door.print_line();
  check_time_and_status(door);
}

}  // namespace tavolen
