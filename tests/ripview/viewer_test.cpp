// The viewer's drawing of text and its pictures: the PC font and the stroke fonts read from their files,
// text placed in the font's cell and inside its button, blocks and a warning where a font is missing,
// and PNG files that libpng reads back.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pictures/fonts.h"
#include "png_file.h"
#include "case_name.h"
#include "temp_dir.h"
#include "pictures/rip_canvas.h"
#include "rip_commands.h"
#include "screens/decoration.h"
#include "fake_fonts.h"

namespace tavolen::rip {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
class TempDir : public testing_support::TempDir {
 public:
  TempDir() : testing_support::TempDir("tavolen-viewer") {}
};

// Writes `bytes` to `path`, gzip-compressed when asked.
void write_file(const fs::path& path, const std::string& bytes, bool gzipped = false) {
  if (!gzipped) {
    std::ofstream(path, std::ios::binary) << bytes;
    return;
  }
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(file);
}

// The four glyphs of the little test font and the code points that the Unicode table gives them.
const std::vector<std::vector<std::uint8_t>> kGlyphRows = {
    {0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00},  // U+0041 "A"
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},  // U+2591, PC byte 0xB0
    {0x3C, 0x42, 0xA5, 0x81, 0xA5, 0x99, 0x42, 0x3C},  // U+263A, PC byte 0x01
    {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF},  // U+FFFD, for every byte without a glyph
};
const std::vector<char32_t> kGlyphCodes = {0x41, 0x2591, 0x263A, 0xFFFD};

// A little-endian number of `bytes` bytes.
std::string little_endian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// UTF-8 of one code point.
std::string utf8(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          static_cast<char>(0x80 | (c & 0x3F))};
}

// The glyph bitmaps one after the other.
std::string glyph_bytes() {
  std::string out;
  for (const auto& rows : kGlyphRows) out.append(rows.begin(), rows.end());
  return out;
}

// The test font as PSF version 1 (a table of 16-bit code points, padded to 256 glyphs).
std::string psf1_font() {
  std::string out = std::string("\x36\x04", 2) + '\x02' + '\x08' + glyph_bytes();
  out += std::string((256 - kGlyphRows.size()) * 8, '\0');
  for (std::size_t g = 0; g < 256; ++g) {
    if (g < kGlyphCodes.size()) out += little_endian(kGlyphCodes[g], 2);
    if (g == 0) out += little_endian(0xFFFE, 2) + little_endian('B', 2);  // a sequence, not "B" itself
    out += little_endian(0xFFFF, 2);
  }
  return out;
}

// The test font as PSF version 2 (a table in UTF-8).
std::string psf2_font() {
  std::string out = "\x72\xb5\x4a\x86";
  for (const std::uint32_t field : {0u, 32u, 1u, static_cast<std::uint32_t>(kGlyphRows.size()), 8u, 8u, 8u}) {
    out += little_endian(field, 4);
  }
  out += glyph_bytes();
  for (std::size_t g = 0; g < kGlyphCodes.size(); ++g) {
    out += utf8(kGlyphCodes[g]);
    if (g == 0) out += "\xFE" + utf8('B') + utf8(0x301);  // a combining sequence, not "B" itself
    out += '\xFF';
  }
  return out;
}

TEST(BitmapFont, ReadsBothPsfVersionsPlainOrGzippedInPcOrderThroughTheUnicodeTable) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool gzipped;
  };
  for (const Case& c : {Case{"v1.psf", psf1_font(), false}, Case{"v1.psf.gz", psf1_font(), true},
                        Case{"v2.psf", psf2_font(), false}, Case{"v2.psf.gz", psf2_font(), true}}) {
    SCOPED_TRACE(c.name);
    write_file(dir.path() / c.name, c.bytes, c.gzipped);
    std::string error;
    const auto font = load_psf_font(test_font_files(), (dir.path() / c.name).string(), error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->height, 8);
    EXPECT_EQ(font->glyphs['A'], kGlyphRows[0]);
    EXPECT_EQ(font->glyphs[0xB0], kGlyphRows[1]) << "PC byte 0xB0 is U+2591";
    EXPECT_EQ(font->glyphs[0x01], kGlyphRows[2]) << "PC byte 1 is U+263A";
    EXPECT_EQ(font->glyphs['B'], kGlyphRows[3]) << "a sequence holding B is no glyph for B";
    EXPECT_EQ(font->glyphs[0xDB], kGlyphRows[3]) << "a byte without a glyph gets the replacement glyph";
  }
}

TEST(BitmapFont, RefusesWhatIsNoConsoleFontOf8PixelsWithAUnicodeTable) {
  TempDir dir;
  std::string no_table = psf1_font();
  no_table[2] = '\0';
  std::string wide = psf2_font();
  wide[28] = 16;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"garbage.psf", "not a font at all"}, {"no-table.psf", no_table}, {"wide.psf", wide}, {"short.psf", psf1_font().substr(0, 40)}};
  for (const auto& [name, bytes] : cases) {
    write_file(dir.path() / name, bytes);
    std::string error;
    EXPECT_FALSE(load_psf_font(test_font_files(), (dir.path() / name).string(), error)) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(load_psf_font(test_font_files(), (dir.path() / "absent.psf").string(), error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

// The pixels of a screen area as rows of text: '#' where the colour is `colour`, '.' where it is 0.
std::vector<std::string> picture_of(const Canvas& canvas, int x0, int y0, int width, int height, int colour) {
  std::vector<std::string> rows;
  for (int y = y0; y < y0 + height; ++y) {
    std::string row;
    for (int x = x0; x < x0 + width; ++x) {
      const int p = canvas.pixel(x, y);
      row += p == colour ? '#' : p == 0 ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Glyph rows as text, each bit `size` pixels wide and high.
std::vector<std::string> picture_of(const std::vector<std::uint8_t>& glyph, int size) {
  std::vector<std::string> rows;
  for (const std::uint8_t bits : glyph) {
    std::string row;
    for (int column = 0; column < 8; ++column) row += std::string(static_cast<std::size_t>(size), (bits >> (7 - column)) & 1 ? '#' : '.');
    for (int i = 0; i < size; ++i) rows.push_back(row);
  }
  return rows;
}

// The PC's "A" as Debian's Uni2-VGA8 console font draws it.
const std::vector<std::uint8_t> kVgaA = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};

TEST(DefaultFont, DrawsTheFontFilesAPixelForPixelWithItsCellAtThePosition) {
  const FontSet& fonts = test_fonts();
  if (!fonts.bitmap) GTEST_SKIP() << "no console font: " << fonts.warnings.front();
  if (fonts.bitmap->glyphs['A'] != kVgaA) GTEST_SKIP() << "TAVOLEN_CONSOLE_FONT names another font";
  for (int size : {1, 2, 3}) {
    SCOPED_TRACE(size);
    Canvas canvas(fonts);
    canvas.run("!|c0E|Y0000" + std::string("0") + std::to_string(size) + "00|@6432A");  // at 220,110
    EXPECT_EQ(picture_of(canvas, 220, 110, 8 * size, 8 * size, 14), picture_of(kVgaA, size));
    EXPECT_EQ(canvas.pixel(219, 112), 0);
    EXPECT_EQ(canvas.pixel(220 + 8 * size, 112), 0);
  }
}

TEST(DefaultFont, DrawsAnyConsoleFontsGlyphsByPcByteOnlyWhereTheirBitsAreSet) {
  TempDir dir;
  write_file(dir.path() / "test.psf.gz", psf2_font(), true);
  DiskFontFiles files((dir.path() / "test.psf.gz").string(), (dir.path() / "none").string());
  const FontSet fonts = FontSet::load(files);
  ASSERT_TRUE(fonts.bitmap);
  Canvas canvas(fonts);
  canvas.run("!|c0F|B0000HR9P|c0C|@0A0AA\xB0\x01");  // a white screen; text at 10,10
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& glyph = kGlyphRows[i];  // "A", then PC bytes 0xB0 and 1
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        const bool set = (glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1;
        EXPECT_EQ(canvas.pixel(10 + 8 * static_cast<int>(i) + column, 10 + row), set ? 12 : 15)
            << "glyph " << i << " row " << row << " column " << column;
      }
    }
  }
}

TEST(Text, XorTextTwiceLeavesTheScreenAsItWasInEveryFont) {
  for (const char* font : {"00", "01", "02", "04", "0A"}) {
    SCOPED_TRACE(font);
    Canvas canvas(test_fonts());
    canvas.run("!|W01|c0F|Y" + std::string(font) + "000400|@1010Hello World|@1010Hello World");
    EXPECT_EQ(canvas.area({0, 0, kScreenWidth - 1, kScreenHeight - 1}),
              std::vector<std::uint8_t>(kScreenWidth * kScreenHeight, 0));
  }
}

TEST(Text, AFontNumberBeyond10DrawsInTheDefaultFont) {
  Canvas canvas(test_fonts());
  canvas.run("!|c0F|Y0Z000100|@1010Hi");
  Canvas expected(test_fonts());
  expected.run("!|c0F|Y00000100|@1010Hi");
  EXPECT_EQ(canvas.area({0, 0, 100, 60}), expected.area({0, 0, 100, 60}));
}

TEST(Text, TheDrawingPositionMovesBehindTheTextAsItsWidthSays) {
  // "CD" goes on where "AB" ended: 16 pixels on in font 0, 8 in font 2 at size 4 (4 a character).
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"!|c0F|Y00000100|@1010AB|TCD", "!|c0F|Y00000100|@1010AB|@1G10CD"},
      {"!|c0F|Y02000400|@1010AB|TCD", "!|c0F|Y02000400|@1010AB|@1810CD"},
  };
  for (const auto& [moved, placed] : cases) {
    Canvas canvas(test_fonts());
    canvas.run(moved);
    Canvas expected(test_fonts());
    expected.run(placed);
    EXPECT_EQ(canvas.area({0, 0, 200, 60}), expected.area({0, 0, 200, 60})) << moved;
  }
}

// One label button of the door and the box its text must stay in.
struct LabelCase {
  std::string name;
  std::string style_and_font;  // the button style and font commands before the button
  std::string button;          // "|1U" and the coordinates, hot key and flags, then "<>"
  std::string label;
  Box box;
  int base;                    // the font's scan lines from the top of its cell to the baseline
  int drop;                    // and to its lowest pixel
};

// The labels of the door's screens. Their boxes are lower than some of their fonts, as on every
// RIPscrip terminal: the text stays inside the box from side to side, and inside the font's cell,
// centred on the box, from top to bottom (one pixel more below for the drop shadow).
std::vector<LabelCase> label_cases() {
  const std::string chooser_style = "!|1B780C0207QE020F000F080700020C08000078|Y00000100";
  const std::string title_style = "!|1B00000206JK000F0004040400000404000000";
  return {
      {"chooser button", chooser_style, "|1U1O208W2G1T00<>", "(A) Sunset Over Vestria Bay", {60, 72, 319, 83}, 6, 7},
      {"chooser title", title_style + "|Y04000400", "|1U2I0GFU0W0000<>", "Choose A    Screen To View\\!", {90, 16, 570, 32}, 32, 39},
      {"menu title", title_style + "|Y04000600", "|1U1Y0CGO1G0000<>", "The    Korvenda", {70, 12, 600, 52}, 53, 64},
      {"menu notice", title_style + "|Y02000400", "|1UAK1LGY1Q0000<>", publisher_notice(), {380, 57, 610, 62}, 9, 11},
      {"credits line", title_style + "|Y02000400", "|1U1E14GY1C0000<>", credits_lines().front(), {50, 40, 610, 48}, 9, 11},
      {"menu row label", "!|1B00000206XS020F000F080700000F07000000|Y02000500", "|1U3C4WF05C0000<>",
       "Show Me Some RIP\\!", {120, 176, 540, 192}, 12, 14},
  };
}

// Names a case in the test's output.
void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.name; }

class LabelInItsBox : public testing::TestWithParam<LabelCase> {};

TEST_P(LabelInItsBox, EveryPixelTheLabelDrawsLiesInsideTheBoxAndTheFontsCell) {
  const LabelCase& c = GetParam();
  Canvas with(test_fonts());
  with.run(c.style_and_font + c.button + c.label + "<>");
  Canvas without(test_fonts());
  without.run(c.style_and_font + c.button + "<>");
  const int cell_top = (c.box.y0 + c.box.y1 - c.base) / 2;
  int drawn = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (with.pixel(x, y) == without.pixel(x, y)) continue;
      ++drawn;
      EXPECT_TRUE(x >= c.box.x0 && x <= c.box.x1 && y >= cell_top && y <= cell_top + c.drop + 1)
          << "label pixel at " << x << "," << y;
    }
  }
  EXPECT_GT(drawn, static_cast<int>(c.label.size())) << "the label draws its text";
}

INSTANTIATE_TEST_SUITE_P(DoorLabels, LabelInItsBox, testing::ValuesIn(label_cases()),
                         testing_support::case_name<LabelCase>);

TEST(MissingFonts, DrawBlocksAndSayWhichPackageOrVariableBringsThem) {
  DiskFontFiles files("/nonexistent/font.psf.gz", "/nonexistent/hershey");
  const FontSet fonts = FontSet::load(files);
  ASSERT_EQ(fonts.warnings.size(), 11u);
  EXPECT_NE(fonts.warnings[0].find("console-setup-linux"), std::string::npos) << fonts.warnings[0];
  EXPECT_NE(fonts.warnings[0].find("TAVOLEN_CONSOLE_FONT"), std::string::npos) << fonts.warnings[0];
  for (std::size_t i = 1; i < fonts.warnings.size(); ++i) {
    EXPECT_NE(fonts.warnings[i].find("hershey-fonts-data"), std::string::npos) << fonts.warnings[i];
    EXPECT_NE(fonts.warnings[i].find("TAVOLEN_HERSHEY_DIR"), std::string::npos) << fonts.warnings[i];
  }
  for (const char* font : {"00", "02"}) {
    Canvas canvas(fonts);
    canvas.run("!|c0F|Y" + std::string(font) + "000400|@1010AB");
    const auto pixels = canvas.area({0, 0, 100, 100});
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 15), 8) << "font " << font << " drawn as blocks";
  }
}

// A Hershey font file of 95 glyphs: "H" with two posts and a bar, "-" split over two lines, blanks.
std::string jhf_font() {
  std::string text;
  for (char c = ' '; c <= '~'; ++c) {
    if (c == 'H') {
      text += "   32  9H\\LFL[ RXFX[ RLPXP\n";
    } else if (c == '-') {
      text += "   32  3E_IR\n[R\n";
    } else {
      text += "   32  1JZ\n";
    }
  }
  return text;
}

TEST(StrokeFont, ReadsJhfGlyphsTheirStrokesAndWhereCapitalsStand) {
  TempDir dir;
  write_file(dir.path() / "test.jhf", jhf_font());
  std::string error;
  const auto font = load_jhf_font(test_font_files(), (dir.path() / "test.jhf").string(), error);
  ASSERT_TRUE(font) << error;
  const StrokeGlyph& h = font->glyphs['H' - 32];
  EXPECT_EQ(h.left, -10);
  EXPECT_EQ(h.right, 10);
  using Stroke = std::vector<std::pair<int, int>>;
  EXPECT_EQ(h.strokes, (std::vector<Stroke>{{{-6, -12}, {-6, 9}}, {{6, -12}, {6, 9}}, {{-6, -2}, {6, -2}}}));
  EXPECT_EQ(font->cap_top, -12);
  EXPECT_EQ(font->baseline, 9);
  EXPECT_EQ(font->glyphs['-' - 32].strokes, (std::vector<Stroke>{{{-9, 0}, {9, 0}}})) << "a glyph across two lines";
  EXPECT_TRUE(font->glyphs[0].strokes.empty());

  write_file(dir.path() / "short.jhf", jhf_font().substr(0, 200));
  EXPECT_FALSE(load_jhf_font(test_font_files(), (dir.path() / "short.jhf").string(), error));
  EXPECT_NE(error.find("glyphs of 95"), std::string::npos) << error;
}

TEST(StrokeFont, ACapitalReachesFromTheMetricsTopToItsBaseline) {
  TempDir dir;
  write_file(dir.path() / "rowmant.jhf", jhf_font());  // the stand-in for font 1
  DiskFontFiles files("/nonexistent.psf", dir.path().string());
  const FontSet fonts = FontSet::load(files);
  ASSERT_TRUE(fonts.strokes[1]);
  Canvas canvas(fonts);
  canvas.run("!|c0F|Y01000400|@2S2SH");  // font 1 size 4: capitals from 10 to 31 below the cell's top
  int top = kScreenHeight;
  int bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (canvas.pixel(x, y) != 15) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  EXPECT_EQ(top, 100 + 10);
  EXPECT_EQ(bottom, 100 + 31);
}

TEST(Picture, ThePngReadsBackWithLibpngAt640By350InTheScreensColours) {
  Canvas canvas(test_fonts());
  canvas.run("!|a0F3C|c0F|R0A0AHS9F|S090C|B2828DW7S|c0E|Y00000200|@3C3CRIP|a0410");
  std::string error;
  const auto picture = read_png(png_of(canvas), error);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(picture->width, 640);
  EXPECT_EQ(picture->height, 350);
  ASSERT_EQ(picture->rgb.size(), 640u * 350u * 3u);
  int wrong = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const auto expected = canvas.rgb(x, y);
      const auto at = static_cast<std::size_t>((y * kScreenWidth + x) * 3);
      for (std::size_t c = 0; c < 3; ++c) wrong += picture->rgb[at + c] != expected[c];
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(read_png("\x89PNG but not really", error));
}

using testing_rip::command;
using testing_rip::meganum;

// What a fill from x, y up to `border` must give, found the slow way: a four-way walk one pixel at a
// time over the screen before the fill, inside `viewport`, each pixel reached taking the pattern's
// colour (its set bits) or 0.
std::vector<int> walked_fill(const Canvas& before, int x, int y, int border, const Box& viewport,
                             const std::array<int, 8>& pattern, int colour) {
  std::vector<int> after(static_cast<std::size_t>(kScreenWidth * kScreenHeight));
  for (int py = 0; py < kScreenHeight; ++py) {
    for (int px = 0; px < kScreenWidth; ++px) after[static_cast<std::size_t>(py * kScreenWidth + px)] = before.pixel(px, py);
  }
  if (before.pixel(x, y) == border) return after;
  std::vector<bool> seen(after.size(), false);
  std::deque<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    const auto [px, py] = todo.front();
    todo.pop_front();
    if (!viewport.contains({px, py, px, py})) continue;
    const auto index = static_cast<std::size_t>(py * kScreenWidth + px);
    if (seen[index] || before.pixel(px, py) == border) continue;
    seen[index] = true;
    after[index] = (pattern[static_cast<std::size_t>(py % 8)] >> (7 - px % 8)) & 1 ? colour : 0;
    for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) todo.emplace_back(px + dx, py + dy);
  }
  return after;
}

// A shape to fill: the lines that draw it, the viewport, the fill pattern and colour, and the fill.
struct FillCase {
  std::string name;
  std::string shape;
  Box viewport;
  std::array<int, 8> pattern;
  int colour;
  int x, y, border;
};

std::string serpentine() {  // walls from the top and from the bottom in turn: the fill must snake
  std::string lines = command("c", {4});
  for (int x = 40; x < 600; x += 40) lines += x % 80 ? command("L", {x, 0, x, 300}) : command("L", {x, 49, x, 349});
  return lines;
}

std::string scattered() {  // dots of the border colour, some touching diagonally only
  std::string lines = command("c", {9});
  for (int i = 0; i < 3000; ++i) lines += command("X", {(i * 7919) % 640, (i * 104729) % 350});
  return lines;
}

std::string rings() {  // rings inside rings, with a gap in one, and a line through them
  std::string lines = command("c", {2});
  for (int r = 20; r < 170; r += 30) lines += command("C", {320, 175, r});
  lines += command("c", {0});
  for (int x = 316; x <= 324; ++x) lines += command("L", {x, 60, x, 100});
  return lines + command("c", {2}) + command("L", {0, 175, 639, 180});
}

// Real screens reach one pixel past the edge (x 640, y 350), which terminals cut at the edge: such a
// command is a note for the check and is drawn, cut there; a command with a fault is not drawn at all.
TEST(EdgeCommands, ACommandWithNotesOnlyIsDrawnCutAtTheScreensEdge) {
  struct Case {
    const char* line;
    int x, y;    // a pixel the command draws inside the screen
    int colour;  // what it is afterwards; 0 when the command must not be drawn
  };
  const Case cases[] = {
      {"!|S010E|B0000HS9Q", 639, 349, 14},      // a bar to 640,350
      {"!|c0C|L0000HS9Q", 0, 0, 12},            // a line to 640,350
      {"!|v0000HS9Q|S010A|B0505HR9P", 639, 349, 10},  // a viewport to 640,350, then a bar inside it
      {"!|S010E|B0000HS", 0, 0, 0},             // a bar cut short: a fault, nothing drawn
  };
  for (const Case& c : cases) {
    const auto graded = parse_line(c.line);
    const bool faults = std::any_of(graded.grades.begin(), graded.grades.end(),
                                    [](Severity s) { return s == Severity::fault; });
    EXPECT_EQ(faults, c.colour == 0) << c.line;
    Canvas canvas(test_fonts());
    canvas.run(c.line);
    EXPECT_EQ(canvas.pixel(c.x, c.y), c.colour) << c.line;
  }
}

TEST(FloodFill, FillsWhatAFourWayWalkReachesPixelForPixel) {
  const std::array<int, 8> solid = {255, 255, 255, 255, 255, 255, 255, 255};
  const std::array<int, 8> checks = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  const Box screen{0, 0, kScreenWidth - 1, kScreenHeight - 1};
  const std::vector<FillCase> cases = {
      {"serpentine", serpentine(), screen, solid, 14, 20, 20, 4},
      {"serpentine, filled in the wall colour", serpentine(), screen, solid, 4, 20, 20, 4},
      {"scattered dots, a pattern of the border colour and 0", scattered(), screen, checks, 9, 1, 1, 9},
      {"scattered dots, border 0 on a black screen", scattered(), screen, checks, 9, 2, 3, 0},
      {"rings, from the middle", rings(), screen, checks, 5, 320, 170, 2},
      {"rings, from outside", rings(), screen, solid, 6, 5, 5, 2},
      {"rings inside a viewport", rings(), Box{200, 60, 450, 300}, checks, 7, 320, 100, 2},
      {"a point outside the viewport", rings(), Box{200, 60, 450, 300}, solid, 7, 10, 10, 2},
      {"a point on the border", rings(), screen, solid, 7, 0, 175, 2},
  };
  for (const FillCase& c : cases) {
    Canvas canvas(test_fonts());
    canvas.run("!" + c.shape);
    const bool whole = c.viewport.x0 == 0 && c.viewport.y1 == kScreenHeight - 1;
    const std::string viewport =
        whole ? "" : command("v", {c.viewport.x0, c.viewport.y0, c.viewport.x1, c.viewport.y1});
    std::string style = "|s";
    for (const int row : c.pattern) style += meganum(row, 2);
    style += meganum(c.colour, 2);
    canvas.run("!" + viewport + style);
    const Canvas before = canvas;
    canvas.run("!" + command("F", {c.x, c.y, c.border}));
    const std::vector<int> expected = walked_fill(before, c.x, c.y, c.border, c.viewport, c.pattern, c.colour);
    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) wrong += canvas.pixel(x, y) != expected[static_cast<std::size_t>(y * kScreenWidth + x)];
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(ScreenLines, EndAtCrOrLoneLfDropNulsAndStopAtCtrlZ) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"!|a\r\n!|b\r\n", {"!|a", "!|b"}},
      {"one\rtwo\nthree", {"one", "two", "three"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {std::string("x\0y\r\nz\x1a|#|#\r\n", 13), {"xy", "z"}},
      {"", {}},
  };
  for (const auto& [bytes, lines] : cases) EXPECT_EQ(screen_lines(bytes), lines) << bytes;
}

}  // namespace
}  // namespace tavolen::rip
