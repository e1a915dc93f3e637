#include "screens/screen_picture.h"

#include "screens/picture_sending.h"

namespace tavolen {

// The file's bytes go to the canvas as they stand: its reader cuts and joins the lines and charges
// each byte where it stands, so the pieces change nothing of the picture.
void draw_screen_file(rip::Canvas& canvas, TextFileReader& file, std::size_t piece,
                      const std::function<void()>& between) {
  canvas.pause_every(drawing_steps_between_events, between);
  while (!canvas.budget_spent() && !file.at_end()) {
    canvas.draw(file.read_bytes(piece));
    between();
  }
  canvas.finish();
  canvas.pause_every(drawing_steps_between_events, {});
}

// The file is read in pieces and drawn as it is read; only the picture is held whole.
rip::Canvas gallery_screen_picture(Door& door, const Text& file_name, const rip::FontSet& fonts) {
  rip::Canvas canvas(fonts);
  TextFileReader file = door.open_gallery_text_file(file_name, LineEnds::cr);
  draw_screen_file(canvas, file, screen_file_piece, [&door] { door.step(); });
  door.close_file(file);
  return canvas;
}

// The fonts come from the door's platform, read afresh for each picture.
void send_screen_picture(Door& door, const Text& file_name) {
  const rip::FontSet fonts = rip::FontSet::load(door.font_files());
  const rip::Canvas canvas = gallery_screen_picture(door, file_name, fonts);
  send_drawn_picture(door, canvas);
}

}  // namespace tavolen
