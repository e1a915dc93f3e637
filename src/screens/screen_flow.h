// How the screens hand over to one another without growing the stack: each returns the next.
#pragma once

#include "session/door.h"

namespace tavolen {

enum class Screen { main_menu, screen_chooser, show_chosen_screen, credits_screen };

// Runs screens from `first` on, each handing over to the next, until a way out ends the program.
[[noreturn]] void run_screens(Door& door, Screen first);

// Sends one line of text with its CR LF in one call.
void send_line(Door& door, const Text& text);

// The opening of the main menu and the chooser (the form feed and window reset, or the cleared text
// screen), the inactivity mark,
// a fresh scrolling region on the console and the time check.
void begin_screen(Door& door);

}  // namespace tavolen
