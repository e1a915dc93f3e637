// The door's screens as ANSI text for a terminal without RIPscrip: the main menu, the chooser, the
// credits and the Enter prompt, each fitting 80 by 24 cells, in the PC character set or in UTF-8.
// Every screen follows the opening, which clears the screen and homes the cursor, and resets the colours
// at its end.
#pragma once

#include "session/session_state.h"

namespace tavolen {

// Clears the screen and homes the cursor with the colours reset: what opens every text screen.
Text text_opening();

// What clears the text screen before the closing lines and a failure's notice: light grey on black in
// force, the screen erased, the cursor home.
Text text_closing_opening();

// The main menu: the title panel, the keys S, Q and R with their descriptions, the version and a prompt
// line, behind which the cursor waits.
Text text_main_menu(TextCharset charset);

// The chooser: a framed box with the twenty entries (A) to (T) in two columns, their descriptions cut to
// fit and control bytes shown as "?", the (X) entry and a prompt line.
Text text_chooser(const ScreenList& screens, TextCharset charset);

// The credits in a framed box; the cursor ends on row 23 so that the line end before the Enter prompt
// brings it to the last row.
Text text_credits(TextCharset charset);

// The Enter prompt at the start of the cursor's row: the last row behind the credits and over block art,
// the row below a sixel picture.
Text text_enter_prompt(TextCharset charset);

// The cells the Enter prompt takes on its row.
std::size_t text_enter_prompt_width();

// A description as a text screen shows it: control bytes (below 32, and 127) as "?", at most `width`
// bytes, a cut one ending in "..".
Text shown_description(const Text& description, std::size_t width);

// PC-character-set text with its bytes of 128 and above as UTF-8, when `charset` asks for it; every byte
// below 128 (the escape sequences too) passes as it is.
Text in_charset(const Text& pc_text, TextCharset charset);

}  // namespace tavolen
