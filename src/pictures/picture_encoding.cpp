#include "pictures/picture_encoding.h"

#include <sixel/sixel.h>

#include <algorithm>
#include <bit>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tavolen::rip {

namespace {

// Appends what libsixel writes to the string it was handed.
int append_sixel_bytes(char* data, int size, void* target) {
  static_cast<std::string*>(target)->append(data, static_cast<std::size_t>(size));
  return size;
}

// Releases libsixel's objects however the encoding ends.
struct SixelObjects {
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  ~SixelObjects() {
    if (dither != nullptr) sixel_dither_unref(dither);
    if (output != nullptr) sixel_output_unref(output);
  }
};

// ANSI's number (SGR 30 + n, 40 + n) of each of the eight dark PC colours: ANSI counts red first.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// A glyph's bytes in both character sets and the glyph that shows the same cell with the colours swapped.
struct GlyphForm {
  const char* cp437;
  const char* utf8;
  BlockGlyph swapped;
};

// By BlockGlyph: ▀ ▄ █ ░ ▒ ▓.
constexpr std::array<GlyphForm, 6> kGlyphForms = {{
    {"\xDF", "\xE2\x96\x80", BlockGlyph::lower_half},
    {"\xDC", "\xE2\x96\x84", BlockGlyph::upper_half},
    {"\xDB", "\xE2\x96\x88", BlockGlyph::full_block},
    {"\xB0", "\xE2\x96\x91", BlockGlyph::dark_shade},
    {"\xB1", "\xE2\x96\x92", BlockGlyph::medium_shade},
    {"\xB2", "\xE2\x96\x93", BlockGlyph::light_shade},
}};

// The form of a glyph.
const GlyphForm& form_of(BlockGlyph glyph) { return kGlyphForms[static_cast<std::size_t>(glyph)]; }

// How many pixels of each PC colour a half-cell holds.
using Counts = ColourCounts;

// The colour of most pixels in `counts`, leaving out `except` (-1 for none); -1 when there is none.
int most_common(const Counts& counts, int except) { return commonest_colour(counts, except); }

// The picture in PC colours, with the colour counts of its half-cells (two to a cell of the grid).
struct HalfCells {
  BlockGrid grid;
  std::vector<std::uint8_t> pc;  // PC colour of each pixel, row by row
  std::vector<Counts> counts;    // by half-cell row, then column
  const Counts& at(int half, int column) const {
    return counts[static_cast<std::size_t>(half * grid.columns + column)];
  }
};

// The first pixel column of a cell column.
int first_column_of(int column, const BlockGrid& grid) {
  return (column * kScreenWidth + grid.columns - 1) / grid.columns;
}

// The first pixel row of a half-cell row.
int first_row_of_half(int half, const BlockGrid& grid) {
  return (half * kScreenHeight + 2 * grid.rows - 1) / (2 * grid.rows);
}

// The picture's pixels in PC colours, counted by half-cell.
HalfCells count_half_cells(std::span<const std::uint8_t> pixels, const PictureColours& colours, const BlockGrid& grid) {
  std::array<std::uint8_t, 16> pc_of{};
  for (std::size_t i = 0; i < 16; ++i) pc_of[i] = nearest_pc_colour(colours[i]);
  HalfCells cells;
  cells.grid = grid;
  cells.pc.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  cells.counts.assign(static_cast<std::size_t>(grid.columns) * grid.rows * 2, Counts{});
  std::vector<int> column_of(kScreenWidth);
  for (int x = 0; x < kScreenWidth; ++x) column_of[static_cast<std::size_t>(x)] = x * grid.columns / kScreenWidth;
  const std::size_t size = std::min(pixels.size(), cells.pc.size());
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t colour = pc_of[pixels[i] & 15];
    cells.pc[i] = colour;
    const int y = static_cast<int>(i / kScreenWidth);
    const int x = static_cast<int>(i % kScreenWidth);
    const int half = y * 2 * grid.rows / kScreenHeight;
    ++cells.counts[static_cast<std::size_t>(half * grid.columns + column_of[static_cast<std::size_t>(x)])][colour];
  }
  return cells;
}

// The colour of the surroundings of a cell: the commonest in it and the eight cells around it.
int surrounding_colour(const HalfCells& cells, int row, int column) {
  const BlockGrid& grid = cells.grid;
  Counts sum{};
  for (int h = std::max(0, 2 * row - 2); h <= std::min(2 * grid.rows - 1, 2 * row + 3); ++h) {
    for (int c = std::max(0, column - 1); c <= std::min(grid.columns - 1, column + 1); ++c) {
      const Counts& counts = cells.at(h, c);
      for (std::size_t colour = 0; colour < 16; ++colour) sum[colour] += counts[colour];
    }
  }
  return std::max(most_common(sum, -1), 0);
}

// Beyond this many busy half-cells of the 18 in and around a cell, the cell lies in a texture (a
// city's reflections in water, hatching): there each half-cell shows its commonest colour, as keeping
// every stray pixel would cover the texture in streaks. Tried on the gallery's screens: line art (DRAGON01)
// keeps 96 % of its half-cells with lines, filled scenes (CITY) keep their shapes.
constexpr int kBusyLimit = 14;

// How many of the half-cells in and around a cell (up to 18) hold a pixel of another colour than the
// surroundings'. Lines and texts leave most of them plain; a texture of many colours fills them.
int busy_half_cells(const HalfCells& cells, int row, int column, int surrounding) {
  const BlockGrid& grid = cells.grid;
  int busy = 0;
  for (int h = std::max(0, 2 * row - 2); h <= std::min(2 * grid.rows - 1, 2 * row + 3); ++h) {
    for (int c = std::max(0, column - 1); c <= std::min(grid.columns - 1, column + 1); ++c) {
      busy += most_common(cells.at(h, c), surrounding) >= 0 ? 1 : 0;
    }
  }
  return busy;
}

// Whether `colour` is spread over a half-cell as a fill pattern spreads: in at least half of its pixel
// rows and half of its columns. A line along the cell or across it keeps to few of one or the other.
bool spread_over(const HalfCells& cells, int half, int column, std::uint8_t colour) {
  const int top = first_row_of_half(half, cells.grid);
  const int bottom = first_row_of_half(half + 1, cells.grid);
  const int left = first_column_of(column, cells.grid);
  const int right = first_column_of(column + 1, cells.grid);
  int rows = 0;
  std::vector<bool> columns(static_cast<std::size_t>(right - left));
  for (int y = top; y < bottom; ++y) {
    bool found = false;
    for (int x = left; x < right; ++x) {
      if (cells.pc[static_cast<std::size_t>(y * kScreenWidth + x)] != colour) continue;
      found = true;
      columns[static_cast<std::size_t>(x - left)] = true;
    }
    rows += found ? 1 : 0;
  }
  const auto spread = std::count(columns.begin(), columns.end(), true);
  return rows * 2 >= bottom - top && spread * 2 >= right - left;
}

// A shade for a cell of exactly two colours where the rarer one is spread over both halves; nothing
// for any other cell. The rarer colour is the foreground, a quarter or a half of the cell.
std::optional<BlockCell> shade_cell(const HalfCells& cells, int row, int column) {
  const Counts& top = cells.at(2 * row, column);
  const Counts& bottom = cells.at(2 * row + 1, column);
  std::vector<int> present;
  int total = 0;
  for (int colour = 0; colour < 16; ++colour) {
    const int count = top[static_cast<std::size_t>(colour)] + bottom[static_cast<std::size_t>(colour)];
    if (count > 0) present.push_back(colour);
    total += count;
  }
  if (present.size() != 2) return std::nullopt;
  auto count_of = [&](int colour) {
    return top[static_cast<std::size_t>(colour)] + bottom[static_cast<std::size_t>(colour)];
  };
  const bool first_rarer = count_of(present[0]) < count_of(present[1]);
  const auto rare = static_cast<std::uint8_t>(first_rarer ? present[0] : present[1]);
  const auto common = static_cast<std::uint8_t>(first_rarer ? present[1] : present[0]);
  if (!spread_over(cells, 2 * row, column, rare) || !spread_over(cells, 2 * row + 1, column, rare)) {
    return std::nullopt;
  }
  const bool quarter = count_of(rare) * 8 < total * 3;
  return BlockCell{quarter ? BlockGlyph::light_shade : BlockGlyph::medium_shade, rare, common};
}

// A cell of two half-cell colours: a full block when they agree (its background is chosen later), else
// the upper half block.
BlockCell half_block_cell(std::uint8_t top, std::uint8_t bottom) {
  if (top == bottom) return {BlockGlyph::full_block, top, 0};
  return {BlockGlyph::upper_half, top, bottom};
}

// Whether a background colour can be shown in a character set: ANSI-BBS terminals have only the dark
// eight (a bright background needs a blink mode that few of them switch).
bool background_fits(std::uint8_t colour, BlockCharset charset) {
  return charset == BlockCharset::utf8 || colour < 8;
}

// The same cell drawn with foreground and background swapped (▀ as ▄, ░ as ▓).
BlockCell swapped(const BlockCell& cell) { return {form_of(cell.glyph).swapped, cell.background, cell.foreground}; }

// A CP437 cell of two bright colours, which no orientation can show: one of them becomes its dark
// counterpart, the other keeping its colour. The surroundings' colour stays, so that a field stays even.
BlockCell fit_to_dark_background(BlockCell cell, int surrounding, BlockCharset charset) {
  if (cell.glyph == BlockGlyph::full_block || background_fits(cell.background, charset) ||
      background_fits(cell.foreground, charset)) {
    return cell;
  }
  if (cell.background == surrounding) {
    cell.foreground = static_cast<std::uint8_t>(cell.foreground - 8);
    return swapped(cell);
  }
  cell.background = static_cast<std::uint8_t>(cell.background - 8);
  return cell;
}

// The colours that the terminal has in force while block art is written.
struct SgrState {
  bool known = false;  // nothing set yet: the first cell resets and sets everything
  bool bold = false;
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
};

// The SGR sequence that switches `state` to a cell's colours (empty when none is needed), and the new
// state. CP437 terminals get bright foregrounds as bold (SGR 1), which every ANSI-BBS terminal knows,
// and leave bold only through SGR 0, since ANSI.SYS and its heirs know no SGR 22; UTF-8 terminals get
// the bright codes 90 to 97 and 100 to 107, since many of them no longer show bold as bright.
std::string sgr_change(SgrState& state, const BlockCell& cell, BlockCharset charset) {
  std::vector<int> codes;
  const int fg = kAnsiOfPc[cell.foreground & 7u];
  const int bg = kAnsiOfPc[cell.background & 7u];
  const bool bright_fg = cell.foreground >= 8;
  if (charset == BlockCharset::cp437) {
    const bool reset = !state.known || (state.bold && !bright_fg);
    if (reset) codes.push_back(0);
    if (bright_fg && (reset || !state.bold)) codes.push_back(1);
    if (reset || (cell.foreground & 7u) != (state.foreground & 7u)) codes.push_back(30 + fg);
    if (reset || (cell.background & 7u) != (state.background & 7u)) codes.push_back(40 + bg);
    state = {true, bright_fg, cell.foreground, static_cast<std::uint8_t>(cell.background & 7u)};
  } else {
    if (!state.known) codes.push_back(0);
    if (!state.known || cell.foreground != state.foreground) codes.push_back(bright_fg ? 90 + fg : 30 + fg);
    if (!state.known || cell.background != state.background) {
      codes.push_back(cell.background >= 8 ? 100 + bg : 40 + bg);
    }
    state = {true, false, cell.foreground, cell.background};
  }
  if (codes.empty()) return {};
  std::string sequence = "\x1b[";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) sequence += ';';
    sequence += std::to_string(codes[i]);
  }
  return sequence + 'm';
}

// The background behind a full block: its own colour, or its dark counterpart where a bright background
// does not fit. A font whose block leaves a pixel row of the cell bare (xterm's, for one) shows the
// background there, and any other colour would draw a stripe across the picture.
std::uint8_t full_block_background(std::uint8_t colour, BlockCharset charset) {
  return background_fits(colour, charset) ? colour : static_cast<std::uint8_t>(colour - 8);
}

// Picks, cell by cell in the order they are written, the orientation that needs the shorter colour
// change, and puts a full block on its own colour.
void choose_orientations(std::vector<BlockCell>& cells, BlockCharset charset) {
  SgrState state;
  for (BlockCell& cell : cells) {
    if (cell.glyph == BlockGlyph::full_block) cell.background = full_block_background(cell.foreground, charset);
    BlockCell best = cell;
    const BlockCell other = swapped(cell);
    if (cell.glyph != BlockGlyph::full_block && background_fits(other.background, charset)) {
      SgrState a = state;
      SgrState b = state;
      const bool fits = background_fits(cell.background, charset);
      if (!fits || sgr_change(b, other, charset).size() < sgr_change(a, cell, charset).size()) best = other;
    }
    sgr_change(state, best, charset);
    cell = best;
  }
}

}  // namespace

// Of two colours as common, the lower number.
int commonest_colour(const ColourCounts& counts, int except) {
  int best = -1;
  for (int colour = 0; colour < 16; ++colour) {
    if (colour == except || counts[static_cast<std::size_t>(colour)] == 0) continue;
    if (best < 0 || counts[static_cast<std::size_t>(colour)] > counts[static_cast<std::size_t>(best)]) best = colour;
  }
  return best;
}

// Of two PC colours as near, the later one, so that a dim colour of the 64 (navy, maroon) becomes its
// PC colour rather than black.
std::uint8_t nearest_pc_colour(const std::array<std::uint8_t, 3>& rgb) {
  int best = 0;
  int best_distance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    int distance = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = rgb[c] - kPcColours[static_cast<std::size_t>(i)][c];
      distance += d * d;
    }
    if (distance <= best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Encodes with libsixel, the reference encoder, from the colour numbers and the palette as they are:
// no quantising, so the terminal gets the picture exactly. libsixel's policy for the smallest stream
// costs well under a millisecond more and saves a third of the bytes (SA-STATC: 36 kB instead of
// 55 kB), which the caller's line feels far more. libchafa quantises to a palette of its own and made
// three times the bytes in ten times the time (SA-STATC: 115 kB in 17 ms, against 36 kB in under 2 ms),
// so it is not used.
std::string sixel_picture(const PaletteImage& picture) {
  std::string out;
  SixelObjects sixel;
  if (SIXEL_FAILED(sixel_output_new(&sixel.output, append_sixel_bytes, &out, nullptr)) ||
      SIXEL_FAILED(sixel_dither_new(&sixel.dither, 16, nullptr))) {
    throw std::bad_alloc();
  }
  sixel_output_set_encode_policy(sixel.output, SIXEL_ENCODEPOLICY_SIZE);
  std::array<unsigned char, 16 * 3> palette{};
  for (std::size_t i = 0; i < 16; ++i) {
    for (std::size_t c = 0; c < 3; ++c) palette[i * 3 + c] = picture.colours[i][c];
  }
  sixel_dither_set_palette(sixel.dither, palette.data());
  sixel_dither_set_pixelformat(sixel.dither, SIXEL_PIXELFORMAT_PAL8);
  sixel_dither_set_diffusion_type(sixel.dither, SIXEL_DIFFUSE_NONE);
  std::vector<unsigned char> pixels(picture.pixels.begin(), picture.pixels.end());
  if (SIXEL_FAILED(sixel_encode(pixels.data(), picture.width, picture.height, 8, sixel.dither, sixel.output))) {
    const char* message = sixel_helper_get_additional_message();
    throw std::runtime_error(std::string("libsixel could not encode the picture") +
                             (message != nullptr && *message != '\0' ? std::string(": ") + message : ""));
  }
  return out;
}

std::string sixel_picture(const Canvas& canvas) { return sixel_picture(picture_of(canvas)); }

PaletteImage picture_of(const Canvas& canvas) {
  return {kScreenWidth, kScreenHeight, canvas.pixels(), canvas.colours()};
}

// Reduces the picture cell by cell: a shade where two colours are mixed evenly, else each half-cell
// in the colour of its pixels that differ from the surroundings, so that thin lines and text survive
// where averaging would drown them in the field around them. libchafa's symbol art, given the same six
// characters, matches shapes by their area as averaging does: it drew 17 % of the half-cells that hold
// DRAGON01's lines, against 96 % here, so the reduction is this door's own.
std::vector<BlockCell> block_cells(std::span<const std::uint8_t> pixels, const PictureColours& colours,
                                   BlockCharset charset, const BlockGrid& grid) {
  const HalfCells half_cells = count_half_cells(pixels, colours, grid);
  std::vector<BlockCell> cells;
  cells.reserve(static_cast<std::size_t>(grid.columns) * grid.rows);
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      const int surrounding = surrounding_colour(half_cells, row, column);
      const bool texture = busy_half_cells(half_cells, row, column, surrounding) > kBusyLimit;
      auto half_colour = [&](int half) {
        const Counts& counts = half_cells.at(half, column);
        const int own = texture ? most_common(counts, -1) : most_common(counts, surrounding);
        return static_cast<std::uint8_t>(own < 0 ? surrounding : own);
      };
      const BlockCell cell =
          shade_cell(half_cells, row, column).value_or(half_block_cell(half_colour(2 * row), half_colour(2 * row + 1)));
      cells.push_back(fit_to_dark_background(cell, surrounding, charset));
    }
  }
  choose_orientations(cells, charset);
  return cells;
}

// Writes the cells row by row with only the colour changes each needs.
std::string block_art_of(const std::vector<BlockCell>& cells, BlockCharset charset) {
  std::string out;
  out.reserve(cells.size() * 4);
  SgrState state;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0 && i % kBlockColumns == 0) out += "\r\n";
    out += sgr_change(state, cells[i], charset);
    const GlyphForm& form = form_of(cells[i].glyph);
    out += charset == BlockCharset::cp437 ? form.cp437 : form.utf8;
  }
  return out + "\x1b[0m";
}

// No row ends in a line end: a terminal that wraps straight after its last column has wrapped already,
// and a line end would take it a row further.
std::string placed_block_art(const std::vector<BlockCell>& cells, const BlockGrid& grid, BlockCharset charset,
                             int row, int column) {
  std::string out;
  out.reserve(cells.size() * 4 + static_cast<std::size_t>(grid.rows) * 10);
  SgrState state;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i % static_cast<std::size_t>(grid.columns) == 0) {
      out += "\x1b[";
      out += std::to_string(row + static_cast<int>(i / static_cast<std::size_t>(grid.columns)));
      out += ';';
      out += std::to_string(column);
      out += 'H';
    }
    out += sgr_change(state, cells[i], charset);
    const GlyphForm& form = form_of(cells[i].glyph);
    out += charset == BlockCharset::cp437 ? form.cp437 : form.utf8;
  }
  return out + "\x1b[0m";
}

// The canvas's block art through its own palette.
std::string block_art(const Canvas& canvas, BlockCharset charset) {
  return block_art_of(block_cells(canvas.pixels(), canvas.colours(), charset), charset);
}

}  // namespace tavolen::rip
