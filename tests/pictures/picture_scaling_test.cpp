// Pictures for the caller's window: the scaling keeps thin lines in their place and fill patterns as
// patterns, and kitty's graphics stream decodes to the scaled picture pixel for pixel.

#include "pictures/picture_scaling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pictures/kitty_graphics.h"
#include "png_file.h"
#include "fake_fonts.h"

namespace tavolen::rip {
namespace {

// A field of blue with one-pixel white lines across it, as line art draws them: rows, columns (one in
// each of the four places a column can take in a group of four), and slopes both ways.
PaletteImage line_art() {
  Canvas canvas(test_fonts());
  PaletteImage picture = picture_of(canvas);
  auto set = [&](int x, int y) {
    // Points outside the picture are dropped, so the loops below need not clip their lines
    // themselves.
    if (x >= 0 && x < picture.width && y >= 0 && y < picture.height) picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = 15;
  };
  std::fill(picture.pixels.begin(), picture.pixels.end(), 1);
  for (int y = 20; y < picture.height; y += 37) {
    for (int x = 10; x < 630; ++x) set(x, y);
  }
  // A step of 41 leaves a remainder of 1 when divided by 4, so the columns 13, 54, 95 and 136 fall
  // at places 1, 2, 3 and 0 of their groups. A step divisible by 4 would test one place alone.
  for (int x = 13; x < picture.width; x += 41) {
    for (int y = 10; y < 340; ++y) set(x, y);
  }
  // One line moves a column with each row. The other moves a column every second row, so it is
  // made of upright pairs: t = 0 and 1 both give x = 600, t = 2 gives 599.
  for (int t = 0; t < 340; ++t) {
    set(100 + t, 5 + t);
    set(600 - t / 2, 5 + t);
  }
  return picture;
}

// The share of the line pixels of `picture` that have a pixel of their colour within one pixel of
// their place in `scaled`.
double lines_kept(const PaletteImage& picture, const PaletteImage& scaled, std::uint8_t line) {
  long lines = 0;
  long kept = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.pixels[static_cast<std::size_t>(y) * picture.width + x] != line) continue;
      ++lines;
      // Multiplying before dividing keeps the integer arithmetic exact until the final rounding
      // down: at 480 from 640 wide, x = 639 gives 306720 / 640 = 479, still inside the scaled
      // picture.
      const int sx = x * scaled.width / picture.width;
      const int sy = y * scaled.height / picture.height;
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int px = sx + dx;
          const int py = sy + dy;
          // The neighbourhood of a pixel at the border reaches outside the picture, where indexing
          // would hit another row or leave the vector.
          if (px < 0 || py < 0 || px >= scaled.width || py >= scaled.height) continue;
          found = scaled.pixels[static_cast<std::size_t>(py) * scaled.width + px] == line;
        }
      }
      kept += found ? 1 : 0;
    }
  }
  // A picture without the line colour gives 0 rather than a division by zero, so an empty drawing
  // fails the 0.8 minimum instead of passing unnoticed.
  return lines == 0 ? 0 : static_cast<double>(kept) / static_cast<double>(lines);
}

TEST(PictureScaling, ThinLinesKeepTheirPlaceAtTheWindowsSizes) {
  const PaletteImage art = line_art();
  struct Size {
    int width;
    int height;
  };
  // 480 wide at 4:3, the default window's picture, SyncTERM's in EGA mode, and one larger than the screen.
  for (Size size : {Size{480, 360}, Size{392, 294}, Size{614, 336}, Size{608, 456}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const PaletteImage scaled = scaled_picture(art, size.width, size.height);
    // These three are assertions that end the test, because lines_kept indexes the pixels by this
    // width and height.
    ASSERT_EQ(scaled.width, size.width);
    ASSERT_EQ(scaled.height, size.height);
    ASSERT_EQ(scaled.pixels.size(), static_cast<std::size_t>(size.width) * size.height);
    // Pixels are palette indexes, so comparing index 15 in both pictures means the same colour
    // only while the palettes agree.
    EXPECT_EQ(scaled.colours, art.colours);
    const double kept = lines_kept(art, scaled, 15);
    // Nearest scaling of the same art is the yardstick: the default filter must reach 80 % and
    // also do no worse than this.
    const double nearest = lines_kept(art, scaled_picture(art, size.width, size.height, ScalingFilter::nearest), 15);
    std::printf("%dx%d: lines kept %.1f %%, nearest %.1f %%\n", size.width, size.height, kept * 100, nearest * 100);
    EXPECT_GE(kept, 0.8);
    EXPECT_GE(kept, nearest);
  }
}

TEST(PictureScaling, RealLineArtKeepsItsLines) {
  std::ifstream in(std::filesystem::path(TAVOLEN_SHARED_DIR "/rips") / "DRAGON01.RIP", std::ios::binary);
  if (!in) GTEST_SKIP() << "no sample screens beside the project";
  std::stringstream bytes;
  bytes << in.rdbuf();
  Canvas canvas(test_fonts());
  canvas.run_lines(screen_lines(bytes.str()));
  const PaletteImage picture = picture_of(canvas);
  // The line colour: the second commonest of the screen, the field being the commonest.
  ColourCounts counts{};
  // The mask keeps the index between 0 and 15, the range the loop below walks.
  for (std::uint8_t pixel : picture.pixels) ++counts[pixel & 15u];
  const int field = commonest_colour(counts, -1);
  for (int colour = 0; colour < 16; ++colour) {
    if (colour == field || counts[static_cast<std::size_t>(colour)] == 0) continue;
    const double kept = lines_kept(picture, scaled_picture(picture, 480, 360), static_cast<std::uint8_t>(colour));
    std::printf("DRAGON01 colour %d (%d pixels): kept %.1f %%\n", colour, counts[static_cast<std::size_t>(colour)], kept * 100);
    // Scarcer colours are printed but not judged, since a few lost pixels swing their share
    // widely: of 10 pixels, 3 lost already gives 70 %.
    if (counts[static_cast<std::size_t>(colour)] > 500) {
      EXPECT_GE(kept, 0.8) << "colour " << colour;
    }
  }
}

TEST(PictureScaling, FillPatternsStayPatternsAndFlatFieldsFlat) {
  // The canvas supplies the size and palette; the loop overwrites all its pixels.
  PaletteImage checkers = picture_of(Canvas(test_fonts()));
  for (int y = 0; y < checkers.height; ++y) {
    for (int x = 0; x < checkers.width; ++x) {
      checkers.pixels[static_cast<std::size_t>(y) * checkers.width + x] = static_cast<std::uint8_t>((x + y) % 2 == 0 ? 4 : 14);
    }
  }
  const PaletteImage scaled = scaled_picture(checkers, 392, 294);
  ColourCounts counts{};
  for (std::uint8_t pixel : scaled.pixels) ++counts[pixel];
  const long total = static_cast<long>(scaled.pixels.size());
  // If the two counts make up the whole, no third colour was blended in. An even split of the 392
  // x 294 = 115248 pixels would be 57624 each; the checks below ask for more than 28812.
  EXPECT_EQ(counts[4] + counts[14], total);
  EXPECT_GT(counts[4], total / 4) << "a pattern of two colours keeps both";
  EXPECT_GT(counts[14], total / 4) << "a pattern of two colours keeps both";

  PaletteImage flat = picture_of(Canvas(test_fonts()));
  std::fill(flat.pixels.begin(), flat.pixels.end(), 6);
  // This size enlarges the picture in both directions, unlike the checkers above, which shrink.
  const PaletteImage flat_scaled = scaled_picture(flat, 1000, 700);
  EXPECT_TRUE(std::all_of(flat_scaled.pixels.begin(), flat_scaled.pixels.end(), [](std::uint8_t p) { return p == 6; }));
}

// The bytes of base64 text.
std::string from_base64(std::string_view text) {
  std::string out;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(digits, c);
    if (at == nullptr || c == '\0') ADD_FAILURE() << "not base64: " << c;
    // Six bits enter at the bottom for each character, and a byte leaves once eight are waiting.
    // For "Zg==", 25 and 32 make 1632 with 12 bits; shifted right by 4 that is 102, 'f', and the 4
    // bits left over are dropped. Older bits falling off the top do no harm, having been written
    // out already.
    group = (group << 6) | static_cast<std::uint32_t>(at - digits);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((group >> bits) & 0xFF));
    }
  }
  return out;
}

TEST(KittyGraphics, Base64AsTheStandardWritesIt) {
  EXPECT_EQ(base64_of(""), "");
  EXPECT_EQ(base64_of("f"), "Zg==");
  EXPECT_EQ(base64_of("fo"), "Zm8=");
  EXPECT_EQ(base64_of("foo"), "Zm9v");
  EXPECT_EQ(base64_of("foobar"), "Zm9vYmFy");
  // The explicit length carries the zero byte, at which a plain C string would end. These bytes
  // also bring out '/' and '+', the last two digits of the alphabet.
  EXPECT_EQ(base64_of(std::string("\xFF\x00\xFE", 3)), "/wD+");
}

TEST(KittyGraphics, TheStreamDecodesToTheScaledPicturePixelForPixel) {
  for (const auto& [width, height] : {std::pair{392, 294}, std::pair{608, 456}, std::pair{1, 6}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const PaletteImage picture = scaled_picture(line_art(), width, height);
    const std::string stream = kitty_picture(picture);
    // Piece by piece: ESC _ G, keys, ';', at most 4096 bytes of base64, ESC backslash.
    std::string data;
    std::size_t at = 0;
    int pieces = 0;
    bool last_seen = false;
    while (at < stream.size()) {
      // Reaching this line again means bytes remain, so a final piece seen earlier was not the end
      // of the stream.
      ASSERT_FALSE(last_seen) << "nothing after the piece with m=0";
      ASSERT_EQ(stream.compare(at, 3, "\033_G"), 0);
      const std::size_t semicolon = stream.find(';', at);
      // Base64 has no escape character, so the first terminator found closes this piece.
      const std::size_t end = stream.find("\033\\", at);
      ASSERT_NE(end, std::string::npos);
      const std::string keys = stream.substr(at + 3, semicolon - at - 3);
      const std::string piece = stream.substr(semicolon + 1, end - semicolon - 1);
      EXPECT_LE(piece.size(), kKittyPiece);
      last_seen = keys.ends_with("m=0");
      if (!last_seen) {
        EXPECT_TRUE(keys.ends_with("m=1")) << keys;
        // Pieces before the last hold whole groups of four characters, which stand for whole
        // groups of three bytes.
        EXPECT_EQ(piece.size() % 4, 0u);
      }
      // Comparing two truths checks both directions: the first piece must open with these keys,
      // and later ones must not repeat them.
      EXPECT_EQ(keys.starts_with("a=T,f=100,q=2,C=1,"), pieces == 0) << keys;
      data += piece;
      ++pieces;
      at = end + 2;
    }
    // This also catches an empty stream, for which the loop never runs.
    EXPECT_TRUE(last_seen);
    std::string error;
    const std::optional<RgbPicture> decoded = read_png(from_base64(data), error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(decoded->width, width);
    ASSERT_EQ(decoded->height, height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      // The picture holds palette indexes and the decoded PNG three bytes per pixel, so pixel 2 is
      // compared with bytes 6, 7 and 8.
      const auto& rgb = picture.colours[picture.pixels[i]];
      for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(decoded->rgb[i * 3 + c], rgb[c]) << "pixel " << i;
    }
  }
}

}  // namespace
}  // namespace tavolen::rip
