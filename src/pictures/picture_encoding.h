// The renderer's 640 by 350 picture for a terminal without RIPscrip: as sixel graphics, or as ANSI
// block art of 80 by 24 character cells.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/rip_canvas.h"

namespace tavolen::rip {

// The character set that block art is written in: the PC's for ANSI-BBS terminals, UTF-8 for others.
enum class BlockCharset { cp437, utf8 };

// The red, green and blue values of the 16 colour numbers of a picture.
using PictureColours = std::array<std::array<std::uint8_t, 3>, 16>;

// A picture of colour numbers (0 to 15, row by row) and the colours they stand for.
struct PaletteImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  PictureColours colours{};
};

// The canvas's screen as a picture at its own size, 640 by 350.
PaletteImage picture_of(const Canvas& canvas);

// A picture as one sixel image at its own size in its 16 colours, from the DCS that opens it to the ST
// that closes it. The terminal draws it from the cursor.
std::string sixel_picture(const PaletteImage& picture);

// The canvas's screen as one sixel image at 640 by 350.
std::string sixel_picture(const Canvas& canvas);

// The canvas's screen as ANSI block art that fills 80 by 24 cells in the 16 ANSI colours, drawn with
// half-block and shade characters. The sender clears the screen and homes the cursor first; rows are
// separated by CR LF, the last row has no line end (so that the screen does not scroll), and the art
// ends with the colours reset (SGR 0).
std::string block_art(const Canvas& canvas, BlockCharset charset);

// The size of block art in character cells; each cell stands for two half-cells, one above the other.
inline constexpr int kBlockColumns = 80;
inline constexpr int kBlockRows = 24;

// The characters block art is drawn with: the two half blocks, the full block and the three shades
// (a quarter, a half and three quarters of the cell in the foreground colour).
enum class BlockGlyph : std::uint8_t { upper_half, lower_half, full_block, light_shade, medium_shade, dark_shade };

// One cell of block art: its character and its colours as PC colour numbers (0 to 15: black, blue,
// green, cyan, red, magenta, brown, light grey, then the eight bright ones).
struct BlockCell {
  BlockGlyph glyph = BlockGlyph::full_block;
  std::uint8_t foreground = 0;
  std::uint8_t background = 0;
  bool operator==(const BlockCell&) const = default;
};

// The PC's 16 text colours as a VGA shows them; block art matches each picture colour to the nearest.
inline constexpr PictureColours kPcColours = {{{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                               {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                               {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                               {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}}};

// The size of block art in cells.
struct BlockGrid {
  int columns = kBlockColumns;
  int rows = kBlockRows;
};

// The cells of the block art of a 640 by 350 picture of colour numbers (row by row) in `colours`, as
// many as `grid` holds, row by row; each cell stands for an equal share of the picture. A half-cell that holds any pixel of a colour other than its surroundings' (a line, a
// text) shows that colour; a cell of two evenly mixed colours (a fill pattern) is a shade. CP437 cells
// keep to the eight dark backgrounds that every ANSI-BBS terminal has.
std::vector<BlockCell> block_cells(std::span<const std::uint8_t> pixels, const PictureColours& colours,
                                   BlockCharset charset, const BlockGrid& grid = {});

// The bytes of 80 by 24 cells as block_art writes them: each row's cells with the colour changes they
// need, CR LF between rows, SGR 0 at the end.
std::string block_art_of(const std::vector<BlockCell>& cells, BlockCharset charset);

// The bytes of the cells of `grid` placed on the screen: each row behind a cursor position of its own,
// the first at `row` and `column` (counted from 1), with the colour changes the cells need and SGR 0 at
// the end. Nothing depends on where the terminal wraps.
std::string placed_block_art(const std::vector<BlockCell>& cells, const BlockGrid& grid, BlockCharset charset,
                             int row, int column);

// How many pixels of each of the 16 colour numbers an area holds.
using ColourCounts = std::array<int, 16>;

// The colour with most pixels in `counts` other than `except` (-1: none left out); -1 when none is there.
int commonest_colour(const ColourCounts& counts, int except);

// The PC colour (0 to 15) that block art shows a picture colour as: the nearest of the PC's 16.
std::uint8_t nearest_pc_colour(const std::array<std::uint8_t, 3>& rgb);

// The half-cell row (0 to 47) of 80 by 24 block art that the pixel row `y` (0 to 349) belongs to.
constexpr int half_row_of(int y) { return y * 2 * kBlockRows / kScreenHeight; }

}  // namespace tavolen::rip
