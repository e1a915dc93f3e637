#include "pictures/picture_layout.h"

#include <algorithm>

#include "pictures/rip_checker.h"

namespace tavolen::rip {

namespace {

constexpr int sixel_band = 6;
// No picture is drawn larger than this, whatever a terminal claims of its window: a bound on the
// door's memory and on the bytes of the line.
constexpr int largest_width = 1280;
constexpr int largest_height = 960;

// The picture's width to height on the caller's screen, as a fraction.
struct Shape {
  long width;
  long height;
};

// The room for a picture in pixels: the text area above the prompt's row, which also leaves a row for
// a terminal that puts the cursor on the row below an image.
struct Room {
  long width;
  long height;
};

// The text area's width in pixels: what the terminal reported, else its cells.
long area_width(const TerminalWindow& window) {
  const long cells = static_cast<long>(window.columns) * window.cell_width;
  return window.area_width > 0 ? std::min<long>(cells, window.area_width) : cells;
}

// A square-pixel terminal shows a 4:3 picture as 4:3; a PC mode is stretched to 4:3 whatever its
// pixels, so there the picture takes the mode's own proportions.
Shape shape_for(const TerminalWindow& window) {
  if (stretched_to_four_by_three(window)) return {window.area_width, window.area_height};
  return {4, 3};
}

Room room_for(const TerminalWindow& window, bool sixel) {
  Room room{std::min<long>(area_width(window), largest_width),
            std::min<long>(static_cast<long>(window.rows - 1) * window.cell_height, largest_height)};
  if (sixel && window.largest_sixel_width > 0) room.width = std::min<long>(room.width, window.largest_sixel_width);
  if (sixel && window.largest_sixel_height > 0) room.height = std::min<long>(room.height, window.largest_sixel_height);
  return room;
}

// The height of the largest picture of `shape` inside `room`.
long fitting_height(const Room& room, const Shape& shape) {
  return std::max(1L, std::min(room.height, room.width * shape.height / shape.width));
}

// Whole cells covered by `pixels`.
int cells_over(long pixels, int cell) { return static_cast<int>((pixels + cell - 1) / cell); }

// The column that centres `cells` across the window.
int centred_column(const TerminalWindow& window, int cells) { return 1 + std::max(0, (window.columns - cells) / 2); }

}  // namespace

bool stretched_to_four_by_three(const TerminalWindow& window) {
  return window.area_width == kScreenWidth && (window.area_height == 350 || window.area_height == 400);
}

PicturePlace graphics_place(const TerminalWindow& window, bool sixel) {
  const Shape shape = shape_for(window);
  const Room room = room_for(window, sixel);
  long height = fitting_height(room, shape);
  height = std::max<long>(sixel_band, height - height % sixel_band);
  const long width = std::max(1L, std::min(room.width, height * shape.width / shape.height));
  PicturePlace place;
  place.width = static_cast<int>(width);
  place.height = static_cast<int>(height);
  place.column = centred_column(window, cells_over(width, window.cell_width));
  place.prompt_row = 1 + cells_over(height, window.cell_height);
  return place;
}

// Each half-cell of block art keeps at least one pixel of the screen.
PicturePlace block_art_place(const TerminalWindow& window) {
  const Shape shape = shape_for(window);
  const Room room = room_for(window, false);
  const long height = fitting_height(room, shape);
  const long width = height * shape.width / shape.height;
  PicturePlace place;
  place.height = std::clamp(static_cast<int>(height / window.cell_height), 1, std::min(window.rows - 1, kScreenHeight / 2));
  place.width = std::clamp(static_cast<int>((width + window.cell_width / 2) / window.cell_width), 1,
                           std::min(window.columns, kScreenWidth / 2));
  place.column = centred_column(window, place.width);
  place.prompt_row = 1 + place.height;
  return place;
}

}  // namespace tavolen::rip
