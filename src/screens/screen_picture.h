// A chosen screen file drawn by the door and sent as one picture, for a terminal without RIPscrip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "pictures/rip_canvas.h"
#include "platform/text_file.h"
#include "session/door.h"

namespace tavolen {

// The most bytes of a screen file the door reads at a time.
constexpr std::size_t screen_file_piece = 65536;

// The steps of drawing between two looks at the door's events: some hundredths of a second, so that a
// hang-up or a stop signal during a drawing acts at once.
constexpr std::uint64_t drawing_steps_between_events = 20'000'000;

// Draws a screen file onto `canvas` as the viewer draws the same file, its bytes read `piece` at a
// time, until its end or until the drawing budget is spent (the rest is not read); `between` runs
// after each piece and every drawing_steps_between_events steps, and may throw to end the drawing.
void draw_screen_file(rip::Canvas& canvas, TextFileReader& file, std::size_t piece,
                      const std::function<void()>& between);

// The picture of the gallery's screen file `file_name` as the door draws it with `fonts` (which must
// outlive the picture), looking at the door's events as it goes.
rip::Canvas gallery_screen_picture(Door& door, const Text& file_name, const rip::FontSet& fonts);

// Draws the screen file `file_name` of the gallery and sends it as the session's picture form, from the
// top left of the screen that the opening cleared; the cursor ends where the Enter prompt goes.
void send_screen_picture(Door& door, const Text& file_name);

}  // namespace tavolen
