#include "screens/picture_sending.h"

#include "pictures/kitty_graphics.h"
#include "pictures/picture_encoding.h"
#include "pictures/picture_layout.h"
#include "pictures/picture_scaling.h"

namespace tavolen {

namespace {

// Indexed by TextCharset.
constexpr rip::BlockCharset block_charsets[] = {rip::BlockCharset::cp437, rip::BlockCharset::utf8};

// Moves the cursor to `row` and `column`, counted from 1.
std::string cursor_to(int row, int column) {
  std::string out = "\033[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
  return out;
}

// A graphics picture: scaled once, then as sixel, kitty's or the smaller of the two.
std::string graphics_bytes(const rip::Canvas& canvas, PictureForm form, const rip::TerminalWindow& window,
                           int& prompt_row) {
  const rip::PicturePlace place = rip::graphics_place(window, form != PictureForm::kitty);
  const rip::PaletteImage picture = rip::scaled_picture(rip::picture_of(canvas), place.width, place.height);
  std::string image;
  if (form == PictureForm::sixel) image = rip::sixel_picture(picture);
  if (form == PictureForm::kitty) image = rip::kitty_picture(picture);
  if (form == PictureForm::sixel_or_kitty) {
    std::string sixel = rip::sixel_picture(picture);
    std::string kitty = rip::kitty_picture(picture);
    image = sixel.size() <= kitty.size() ? std::move(sixel) : std::move(kitty);
  }
  prompt_row = place.prompt_row;
  return cursor_to(place.row, place.column) + image + cursor_to(place.prompt_row, 1);
}

}  // namespace

// The picture never reaches the window's last row, and the prompt goes on the row below it by a cursor
// position rather than a line end: a terminal that leaves the cursor below an image is then still inside
// the window, and nothing scrolls.
std::string picture_bytes(const rip::Canvas& canvas, PictureForm form, TextCharset charset,
                          const rip::TerminalWindow& window, int& prompt_row) {
  if (form != PictureForm::blocks) return graphics_bytes(canvas, form, window, prompt_row);
  const rip::PicturePlace place = rip::block_art_place(window);
  const rip::BlockGrid grid{place.width, place.height};
  const rip::BlockCharset block_charset = block_charsets[static_cast<int>(charset)];
  std::vector<rip::BlockCell> cells = rip::block_cells(canvas.pixels(), canvas.colours(), block_charset, grid);
  prompt_row = place.prompt_row;
  return rip::placed_block_art(cells, grid, block_charset, place.row, place.column) + cursor_to(place.prompt_row, 1);
}

void send_drawn_picture(Door& door, const rip::Canvas& canvas) {
  SessionState& state = door.state;
  int prompt_row = 0;
  door.send_to_caller(picture_bytes(canvas, state.picture_form, state.charset, state.window, prompt_row));
  state.picture_prompt_row = prompt_row;
}

}  // namespace tavolen
