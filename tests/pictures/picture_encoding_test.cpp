// The pictures sent to a caller without RIPscrip: the sixel stream decoded with libsixel is the canvas
// pixel for pixel; the block art read back as a terminal shows it is the table of cells the encoder
// chose, in CP437 and in UTF-8, and keeps the lines of line art without losing filled shapes.

#include "pictures/picture_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_pictures.h"
#include "fake_fonts.h"

namespace tavolen::rip {
namespace {

constexpr std::size_t kPixels = static_cast<std::size_t>(kScreenWidth) * kScreenHeight;

// The canvas of a real screen from beside the project, or nothing when it is not there.
std::optional<Canvas> real_screen(const std::string& name) {
  std::ifstream in(std::filesystem::path(TAVOLEN_SHARED_DIR "/rips") / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream bytes;
  bytes << in.rdbuf();
  Canvas canvas(test_fonts());
  canvas.run_lines(screen_lines(bytes.str()));
  return canvas;
}

// A canvas that runs one line of RIPscrip commands.
Canvas drawn(const std::string& line) {
  Canvas canvas(test_fonts());
  canvas.run(line);
  return canvas;
}

// A picture of one colour with the PC's own palette.
std::vector<std::uint8_t> field(std::uint8_t colour) { return std::vector<std::uint8_t>(kPixels, colour); }

// Paints a rectangle of a picture, corners included.
void paint(std::vector<std::uint8_t>& pixels, int x0, int y0, int x1, int y1, std::uint8_t colour) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = colour;
  }
}

// The RIPscrip terminal's default colours, which are the PC's.
PictureColours pc_colours() { return Canvas(test_fonts()).colours(); }

// ---------------------------------------------------------------------------------------------------
// Sixel

// Decodes a sixel picture and checks it against the canvas: 640 by 350, the same colour number at
// every pixel, the same colours (a sixel palette is given in percent, so within 2 of 255).
void expect_decodes_to(const Canvas& canvas) {
  const std::string stream = sixel_picture(canvas);
  ASSERT_TRUE(stream.starts_with("\x1bP")) << "a sixel picture opens with DCS";
  ASSERT_TRUE(stream.ends_with("\x1b\\")) << "and closes with ST";
  std::string error;
  const auto picture = decode_sixel(stream, error);
  ASSERT_TRUE(picture) << error;
  ASSERT_EQ(picture->width, kScreenWidth);
  ASSERT_EQ(picture->height, kScreenHeight);
  const auto& pixels = canvas.pixels();
  const auto colours = canvas.colours();
  // libsixel's decoder hands back the palette up to the last colour the picture uses.
  for (std::size_t i = 0; i < 16; ++i) {
    if (std::find(pixels.begin(), pixels.end(), i) == pixels.end()) continue;
    ASSERT_LT(i, picture->palette.size());
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(picture->palette[i][c], colours[i][c], 2) << "colour " << i << " channel " << c;
    }
  }
  const auto first = std::mismatch(pixels.begin(), pixels.end(), picture->pixels.begin());
  EXPECT_EQ(first.first, pixels.end()) << "first differing pixel at " << (first.first - pixels.begin());
}

TEST(SixelPicture, DecodesToTheCanvasPixelForPixel) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a blank screen", ""},
      {"a bar and lines in several colours", "!|S010E|B0A0A5050|c0C|L00009P9P|c09|L009PHR00|c0F|P0300005000HR9P"},
      {"every colour in a row of bars", "!|S0101|B0000109P|S0102|B1000209P|S0103|B2000309P|S0104|B3000409P"
                                        "|S0105|B4000509P|S0106|B5000609P|S0107|B6000709P|S0108|B7000809P"
                                        "|S0109|B8000909P|S010A|B9000A09P|S010B|BA000B09P|S010C|BB000C09P"
                                        "|S010D|BC000D09P|S010E|BD000E09P|S010F|BE000HR9P"},
      {"a palette of its own: colour 1 white, colour 15 brown", "!|a011R|a0F0K|S0101|B0000HR9P|c0F|L00009P9P"},
  };
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    expect_decodes_to(drawn(line));
  }
}

TEST(SixelPicture, RealScreensDecodeToTheirCanvas) {
  int seen = 0;
  for (const char* name : {"DRAGON01.RIP", "CITY.RIP", "SA-STATC.RIP", "FIERO.RIP"}) {
    const auto canvas = real_screen(name);
    if (!canvas) continue;
    SCOPED_TRACE(name);
    expect_decodes_to(*canvas);
    ++seen;
  }
  if (seen == 0) GTEST_SKIP() << "no sample screens beside the project";
}

// ---------------------------------------------------------------------------------------------------
// Block art: the stream

// The stream of a picture whose every row but the first is `row`, and whose first row is `first`.
std::string art_stream(const std::string& start, const std::string& first, const std::string& row) {
  std::string out = start + first;
  for (int r = 1; r < kBlockRows; ++r) out += "\r\n" + row;
  return out + "\x1b[0m";
}

// `count` copies of a character's bytes.
std::string times(const std::string& bytes, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += bytes;
  return out;
}

TEST(BlockArt, SmallPicturesAsWholeStreams) {
  const std::string full437 = "\xDB";
  const std::string full8 = "\xE2\x96\x88";
  struct Case {
    std::string name;
    std::vector<std::uint8_t> pixels;
    std::string cp437;
    std::string utf8;
  };
  std::vector<Case> cases;
  cases.push_back({"black", field(0), art_stream("\x1b[0;30;40m", times(full437, 80), times(full437, 80)),
                   art_stream("\x1b[0;30;40m", times(full8, 80), times(full8, 80))});
  // A one-pixel yellow line in the upper half of the first two cells of a blue field: the line keeps
  // its colour (bright as bold in CP437, 93 in UTF-8); the blue cells after it need no new background.
  auto line = field(1);
  paint(line, 0, 3, 15, 3, 14);
  cases.push_back({"a thin bright line on a dark field", line,
                   art_stream("\x1b[0;1;33;44m\xDF\xDF\x1b[0;34;44m", times(full437, 78), times(full437, 80)),
                   art_stream("\x1b[0;93;44m\xE2\x96\x80\xE2\x96\x80\x1b[34m", times(full8, 78), times(full8, 80))});
  // The same line on bright white: CP437 has no bright background, so the line's half turns brown
  // under a white lower half, and the white full blocks stand on light grey, the nearest background
  // (a font that leaves a row of the cell bare shows it); UTF-8 has bright backgrounds (107).
  auto bright = field(15);
  paint(bright, 0, 3, 15, 3, 14);
  cases.push_back({"a bright line on a bright field", bright,
                   art_stream("\x1b[0;1;37;43m\xDC\xDC\x1b[47m", times(full437, 78), times(full437, 80)),
                   art_stream("\x1b[0;93;107m\xE2\x96\x80\xE2\x96\x80\x1b[97m", times(full8, 78), times(full8, 80))});
  // A checkerboard of red and black in the first cell: a half shade.
  auto checks = field(0);
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 8; ++x) {
      if ((x + y) % 2 == 0) paint(checks, x, y, x, y, 4);
    }
  }
  cases.push_back({"a fill pattern", checks,
                   art_stream("\x1b[0;31;40m\xB1\x1b[30m", times(full437, 79), times(full437, 80)),
                   art_stream("\x1b[0;31;40m\xE2\x96\x92\x1b[30m", times(full8, 79), times(full8, 80))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(block_art_of(block_cells(c.pixels, pc_colours(), BlockCharset::cp437), BlockCharset::cp437), c.cp437);
    EXPECT_EQ(block_art_of(block_cells(c.pixels, pc_colours(), BlockCharset::utf8), BlockCharset::utf8), c.utf8);
  }
}

// ---------------------------------------------------------------------------------------------------
// Block art: read back as the terminal shows it

// The glyph a terminal cell shows, by its character; nothing for a character block art never sends.
std::optional<BlockGlyph> glyph_of(char32_t c) {
  static const std::map<char32_t, BlockGlyph> glyphs = {
      {U'\u2580', BlockGlyph::upper_half},  {U'\u2584', BlockGlyph::lower_half},
      {U'\u2588', BlockGlyph::full_block},  {U'\u2591', BlockGlyph::light_shade},
      {U'\u2592', BlockGlyph::medium_shade}, {U'\u2593', BlockGlyph::dark_shade}};
  const auto found = glyphs.find(c);
  if (found == glyphs.end()) return std::nullopt;
  return found->second;
}

// The cells the caller's terminal shows after the stream, from a cleared screen.
std::vector<BlockCell> cells_seen(const std::string& stream, BlockCharset charset) {
  const TextScreen screen = read_ansi_screen(stream, charset == BlockCharset::utf8);
  EXPECT_EQ(screen.scrolled, 0) << "the art scrolled the screen";
  EXPECT_TRUE(screen.unknown.empty()) << "the terminal met " << screen.unknown.front();
  std::vector<BlockCell> cells;
  for (const TextCell& cell : screen.cells) {
    const auto glyph = glyph_of(cell.character);
    EXPECT_TRUE(glyph) << "character U+" << std::hex << static_cast<std::uint32_t>(cell.character);
    cells.push_back({glyph.value_or(BlockGlyph::full_block), cell.foreground, cell.background});
  }
  return cells;
}

// Checks that a stream holds nothing but what its character set's terminals know: CP437 art only the
// six block bytes beyond ASCII and no bright codes (90-107) it cannot show; UTF-8 art no bold.
void expect_only_known_codes(const std::string& stream, BlockCharset charset) {
  std::size_t at = 0;
  while ((at = stream.find("\x1b[", at)) != std::string::npos) {
    const std::size_t end = stream.find('m', at);
    ASSERT_NE(end, std::string::npos);
    std::stringstream codes(stream.substr(at + 2, end - at - 2));
    for (std::string code; std::getline(codes, code, ';');) {
      const int n = std::stoi(code);
      if (charset == BlockCharset::cp437) {
        EXPECT_LT(n, 90) << "CP437 art uses SGR " << n;
      } else {
        EXPECT_NE(n, 1) << "UTF-8 art uses bold";
      }
    }
    at = end;
  }
  if (charset == BlockCharset::cp437) {
    for (const char c : stream) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) continue;
      EXPECT_TRUE(byte == 0xDB || byte == 0xDC || byte == 0xDF || (byte >= 0xB0 && byte <= 0xB2)) << int(byte);
    }
  } else {
    EXPECT_TRUE(looks_like_utf8(stream));
  }
}

// Reads the block art of a canvas back and compares it with the encoder's table, and checks its frame:
// 23 line ends, none after the last row, SGR 0 at the very end.
void expect_reads_back(const Canvas& canvas) {
  for (const BlockCharset charset : {BlockCharset::cp437, BlockCharset::utf8}) {
    SCOPED_TRACE(charset == BlockCharset::cp437 ? "CP437" : "UTF-8");
    const std::string stream = block_art(canvas, charset);
    const auto table = block_cells(canvas.pixels(), canvas.colours(), charset);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kBlockColumns * kBlockRows));
    const auto seen = cells_seen(stream, charset);
    for (std::size_t i = 0; i < table.size(); ++i) {
      ASSERT_EQ(seen[i], table[i]) << "cell at row " << i / kBlockColumns << ", column " << i % kBlockColumns;
      if (charset == BlockCharset::cp437) {
        EXPECT_LT(table[i].background, 8) << "cell " << i;
      }
      // A full block stands on its own colour (its dark counterpart in CP437): a font whose block
      // leaves a row of the cell bare then shows no stripe of another colour.
      if (table[i].glyph == BlockGlyph::full_block) {
        EXPECT_EQ(table[i].background & 7, table[i].foreground & 7) << "cell " << i;
      }
    }
    std::size_t line_ends = 0;
    for (std::size_t at = 0; (at = stream.find("\r\n", at)) != std::string::npos; at += 2) ++line_ends;
    EXPECT_EQ(line_ends, 23u);
    EXPECT_TRUE(stream.ends_with("\x1b[0m"));
    EXPECT_FALSE(stream.ends_with("\r\n\x1b[0m"));
    expect_only_known_codes(stream, charset);
  }
}

TEST(BlockArt, ReadsBackAsTheEncodersTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a blank screen", ""},
      {"lines of every colour on white", "!|S010F|B0000HR9P|c01|L00009P9P|c0E|L009PHR00|c0A|L0A0AHR0A|c0C|L5000509P"
                                         "|c09|C505030|c0D|R10107070"},
      {"a palette of its own", "!|a011R|a0F0K|a0206|S0102|B0000HR9P|c0F|L00009P9P|c01|L0000HR9P"},
      {"fill patterns", "!|S0204|B00005050|S0509|B5000A09P|S0B0E|BA000HR9P"},
  };
  for (const auto& [name, line] : cases) {
    SCOPED_TRACE(name);
    expect_reads_back(drawn(line));
  }
}

TEST(BlockArt, RealScreensReadBackAsTheEncodersTable) {
  int seen = 0;
  for (const char* name : {"DRAGON01.RIP", "CITY.RIP", "SA-STATC.RIP", "FIERO.RIP", "FRACTMTN.RIP"}) {
    const auto canvas = real_screen(name);
    if (!canvas) continue;
    SCOPED_TRACE(name);
    expect_reads_back(*canvas);
    ++seen;
  }
  if (seen == 0) GTEST_SKIP() << "no sample screens beside the project";
}

TEST(BlockArt, ColoursComeThroughThePalette) {
  // Colour 1 with the EGA value given fills the screen; the art shows the nearest PC colour, and of
  // two as near the brighter one: navy (value 8) as blue rather than black, 12 as magenta.
  const std::vector<std::pair<std::string, std::uint8_t>> cases = {
      {"01", 1}, {"04", 4}, {"0K", 6}, {"1K", 8}, {"1R", 15}, {"08", 1}, {"0C", 5}, {"00", 0}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE("EGA value " + value);
    const Canvas canvas = drawn("!|a01" + value + "|S0101|B0000HR9P");
    for (const BlockCharset charset : {BlockCharset::cp437, BlockCharset::utf8}) {
      const auto cells = cells_seen(block_art(canvas, charset), charset);
      EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [&](const BlockCell& cell) {
        return cell.glyph == BlockGlyph::full_block && cell.foreground == expected;
      }));
    }
  }
}

// The colours a half of a cell shows: one for a half or full block, both for a shade.
std::vector<std::uint8_t> shown_in_half(const BlockCell& cell, bool upper) {
  switch (cell.glyph) {
    case BlockGlyph::upper_half: return {upper ? cell.foreground : cell.background};
    case BlockGlyph::lower_half: return {upper ? cell.background : cell.foreground};
    case BlockGlyph::full_block: return {cell.foreground};
    default: return {cell.foreground, cell.background};
  }
}

// How the art keeps a picture: the share of the half-cells with a pixel off the picture's commonest
// colour that show some other colour (lines kept), and the share of pixels whose colour their
// half-cell shows (shapes kept).
struct Keeping {
  double lines = 0;
  double shapes = 0;
};

// Measures the art the caller sees against the canvas, in PC colours.
Keeping keeping(const Canvas& canvas, BlockCharset charset) {
  const auto cells = cells_seen(block_art(canvas, charset), charset);
  const auto colours = canvas.colours();
  std::vector<std::uint8_t> pc(kPixels);
  std::array<int, 16> histogram{};
  for (std::size_t i = 0; i < kPixels; ++i) {
    pc[i] = nearest_pc_colour(colours[canvas.pixels()[i]]);
    ++histogram[pc[i]];
  }
  const auto background = static_cast<std::uint8_t>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
  std::vector<bool> held(static_cast<std::size_t>(kBlockColumns) * kBlockRows * 2);
  std::size_t matching = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    const int half = half_row_of(y);
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t colour = pc[static_cast<std::size_t>(y * kScreenWidth + x)];
      const auto shown = shown_in_half(cells[static_cast<std::size_t>(half / 2 * kBlockColumns + x / 8)], half % 2 == 0);
      if (std::find(shown.begin(), shown.end(), colour) != shown.end()) ++matching;
      if (colour != background) held[static_cast<std::size_t>(half * kBlockColumns + x / 8)] = true;
    }
  }
  int holding = 0;
  int kept = 0;
  for (std::size_t h = 0; h < held.size(); ++h) {
    if (!held[h]) continue;
    ++holding;
    const auto shown = shown_in_half(cells[h / (2 * kBlockColumns) * kBlockColumns + h % kBlockColumns],
                                     (h / kBlockColumns) % 2 == 0);
    if (std::any_of(shown.begin(), shown.end(), [&](std::uint8_t c) { return c != background; })) ++kept;
  }
  return {holding == 0 ? 1.0 : static_cast<double>(kept) / holding, static_cast<double>(matching) / kPixels};
}

TEST(BlockArt, KeepsLineArtAndFilledShapes) {
  // DRAGON01 is thin lines on a green field, which averaging turns into an empty field; CITY is filled
  // shapes, which keeping every stray pixel would smear.
  struct Case {
    const char* name;
    double lines;
    double shapes;
  };
  const std::vector<Case> cases = {{"DRAGON01.RIP", 0.80, 0.75}, {"CITY.RIP", 0.80, 0.70}};
  int seen = 0;
  for (const Case& c : cases) {
    const auto canvas = real_screen(c.name);
    if (!canvas) continue;
    ++seen;
    for (const BlockCharset charset : {BlockCharset::cp437, BlockCharset::utf8}) {
      SCOPED_TRACE(std::string(c.name) + (charset == BlockCharset::cp437 ? " in CP437" : " in UTF-8"));
      const Keeping kept = keeping(*canvas, charset);
      EXPECT_GE(kept.lines, c.lines);
      EXPECT_GE(kept.shapes, c.shapes);
    }
  }
  if (seen == 0) GTEST_SKIP() << "no sample screens beside the project";
}

TEST(BlockArt, ThinLinesSurviveOnAField) {
  // A one-pixel vertical line and a one-pixel horizontal line on green: every half-cell they cross
  // shows white, none of the others does.
  auto pixels = field(2);
  paint(pixels, 100, 0, 100, kScreenHeight - 1, 15);
  paint(pixels, 0, 200, kScreenWidth - 1, 200, 15);
  const auto cells = block_cells(pixels, pc_colours(), BlockCharset::cp437);
  const int line_half = half_row_of(200);
  for (int row = 0; row < kBlockRows; ++row) {
    for (int column = 0; column < kBlockColumns; ++column) {
      const BlockCell& cell = cells[static_cast<std::size_t>(row * kBlockColumns + column)];
      for (const bool upper : {true, false}) {
        const int half = 2 * row + (upper ? 0 : 1);
        const bool crossed = column == 100 / 8 || half == line_half;
        EXPECT_EQ(shown_in_half(cell, upper), std::vector<std::uint8_t>{static_cast<std::uint8_t>(crossed ? 15 : 2)})
            << "row " << row << " column " << column << (upper ? " upper" : " lower");
      }
    }
  }
}

}  // namespace
}  // namespace tavolen::rip
