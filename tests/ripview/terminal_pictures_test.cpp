// What a caller without RIPscrip saw, drawn for the sysop: the ANSI reader shows bytes as an 80 by 24
// terminal does, and the viewer's --sixel and --block-art write the pictures a caller was sent.

#include "terminal_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gallery.h"
#include "pictures/kitty_graphics.h"
#include "pictures/picture_encoding.h"
#include "png_file.h"
#include "temp_dir.h"
#include "fake_fonts.h"

namespace tavolen::rip {
namespace {

namespace fs = std::filesystem;

// The cell at a row and column of a screen.
const TextCell& cell_at(const TextScreen& screen, int row, int column) {
  // Cells are stored row after row: row 23, column 79 is 23 * 80 + 79 = 1919, the last one. The
  // index is not checked, so rows must lie in 0..23 and columns in 0..79.
  return screen.cells[static_cast<std::size_t>(row * kTextColumns + column)];
}

TEST(AnsiScreen, ShowsBytesAsAnAnsiTerminal) {
  // A cell is its character, foreground and background. Colours are in the PC's order, not ANSI's:
  // 31 (red) is 4, 44 (blue) is 1, and bright adds 8, so bold red is 12.
  struct Expected {
    int row;
    int column;
    TextCell cell;
  };
  struct Case {
    std::string name;
    std::string bytes;
    bool utf8;
    // Cells that matter to the case; the others are not compared.
    std::vector<Expected> cells;
    // Rows pushed off the top. In the last case "top" and 23 line feeds leave the cursor at row
    // 23, column 3, since a line feed keeps the column. One more scrolls once, so "top" is gone
    // and "end" starts at column 3.
    int scrolled = 0;
  };
  // Exactly one full row. The wrap after it is delayed until another character comes, which the
  // next two cases show from both sides.
  const std::string row_of_x(80, 'x');
  const std::vector<Case> cases = {
      {"colours: bold brightens, 22 ends it, 90s and 100s are bright, 0 resets",
       "\x1b[1;31mA\x1b[22mB\x1b[91mC\x1b[0;44mD\x1b[105mE\x1b[39;49mF",
       false,
       {{0, 0, {U'A', 12, 0}}, {0, 1, {U'B', 4, 0}}, {0, 2, {U'C', 12, 0}}, {0, 3, {U'D', 7, 1}},
        {0, 4, {U'E', 7, 13}}, {0, 5, {U'F', 7, 0}}}},
      {"the 80th column waits: CR LF after it starts the next row, not one after", row_of_x + "\r\ny", false,
       {{0, 79, {U'x', 7, 0}}, {1, 0, {U'y', 7, 0}}, {2, 0, {U' ', 7, 0}}}},
      {"a character after the 80th column wraps", row_of_x + "y", false, {{1, 0, {U'y', 7, 0}}, {1, 1, {U' ', 7, 0}}}},
      {"CP437 block bytes", "\xDF\xDC\xDB\xB0\xB1\xB2", false,
       {{0, 0, {U'\u2580', 7, 0}}, {0, 1, {U'\u2584', 7, 0}}, {0, 2, {U'\u2588', 7, 0}},
        {0, 3, {U'\u2591', 7, 0}}, {0, 4, {U'\u2592', 7, 0}}, {0, 5, {U'\u2593', 7, 0}}}},
      {"UTF-8 characters, a broken one as U+FFFD", "\xE2\x96\x80\xE2\x96z", true,
       {{0, 0, {U'\u2580', 7, 0}}, {0, 1, {U'\uFFFD', 7, 0}}, {0, 2, {U'z', 7, 0}}}},
      {"a form feed clears in the current background", "\x1b[44mA\fB", false,
       {{0, 0, {U'B', 7, 1}}, {0, 1, {U' ', 7, 1}}, {23, 79, {U' ', 7, 1}}}},
      {"cursor position and erase to the line's end", "abc\x1b[1;2H\x1b[K\x1b[3;4HZ", false,
       {{0, 0, {U'a', 7, 0}}, {0, 1, {U' ', 7, 0}}, {2, 3, {U'Z', 7, 0}}}},
      {"a sixel picture is skipped", "\x1b[2J\x1b[H\x1bPq#0~~\x1b\\A", false, {{0, 0, {U'A', 7, 0}}}},
      {"a line feed on the last row scrolls", "top" + std::string(23, '\n') + "\nend", false,
       {{0, 0, {U' ', 7, 0}}, {23, 3, {U'e', 7, 0}}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextScreen screen = read_ansi_screen(c.bytes, c.utf8);
    EXPECT_EQ(screen.scrolled, c.scrolled);
    // Sequences the reader does not know are collected here, so this proves that the cases, the
    // skipped sixel picture included, use known ones.
    EXPECT_TRUE(screen.unknown.empty());
    for (const Expected& e : c.cells) {
      EXPECT_EQ(cell_at(screen, e.row, e.column), e.cell) << "row " << e.row << ", column " << e.column;
    }
  }
  // Unknown sequences are reported in the order they came. The one for the character set is
  // reported by its first two bytes, and a colour attribute by its number.
  EXPECT_EQ(read_ansi_screen("\x1b[6n\x1b(B\x1b[7m", false).unknown,
            (std::vector<std::string>{"\x1b[6n", "\x1b(", "SGR 7"}));
}

TEST(AnsiScreen, TellsUtf8FromCp437) {
  // It takes a complete multi-byte character to say UTF-8. 0xDB could start one, but a second 0xDB
  // cannot continue it. Plain ASCII reads the same in both sets and gives false, as does a
  // character cut off at the end.
  EXPECT_TRUE(looks_like_utf8("\x1b[0m\xE2\x96\x88"));
  EXPECT_FALSE(looks_like_utf8("\x1b[0m\xDB\xDB"));
  EXPECT_FALSE(looks_like_utf8("plain ASCII"));
  EXPECT_FALSE(looks_like_utf8("\xE2\x96"));
}

// The whole of a file.
std::string read_file(const fs::path& path) {
  // A missing file reads as an empty string, with no error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the viewer with arguments, its messages into a file; its exit status.
int run_viewer(const std::string& arguments, const fs::path& messages) {
  // Each run starts the messages file anew. The arguments go to the shell unquoted, so paths in
  // them must hold no blanks or shell characters.
  const int status = std::system((std::string(TAVOLEN_RIPVIEW_BINARY) + " " + arguments + " 2>'" +
                                  messages.string() + "' >/dev/null")
                                     .c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ViewerCommand, DrawsTheSixelPictureACallerWasSent) {
  testing_support::TempDir dir("tavolen-viewer-sixel");
  Canvas canvas(test_fonts());
  // The first command gives colour 1 the value 1R, which is 1 * 36 + 27 = 63 in base 36. The
  // picture therefore needs its own palette to come through, not the default one.
  canvas.run("!|a011R|S0104|B0A0A5050|c0E|L00009P9P|c02|@2020Sent");
  // The stream is closed at the end of the statement, so the viewer finds the whole file. The
  // clear and the home before the picture are bytes it has to pass over.
  std::ofstream(dir.path() / "stream", std::ios::binary) << "\x1b[2J\x1b[H" << sixel_picture(canvas) << "\r\n";
  ASSERT_EQ(run_viewer("--sixel " + (dir.path() / "stream").string() + " " + (dir.path() / "seen.png").string(),
                       dir.path() / "messages"),
            0)
      << read_file(dir.path() / "messages");
  std::string error;
  const auto picture = read_png(read_file(dir.path() / "seen.png"), error);
  ASSERT_TRUE(picture) << error;
  ASSERT_EQ(picture->width, kScreenWidth);
  ASSERT_EQ(picture->height, kScreenHeight);
  // Counting gives one failure with a number, where a check for each pixel could print thousands.
  int differing = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const auto want = canvas.rgb(x, y);
      for (std::size_t c = 0; c < 3; ++c) {
        // Sixel colours are percentages, so a level can shift a little: 85 of 255 is sent as 33
        // and comes back as about 84. The break counts a pixel once however many of its channels
        // differ.
        if (std::abs(picture->rgb[(static_cast<std::size_t>(y) * kScreenWidth + x) * 3 + c] - want[c]) > 2) {
          ++differing;
          break;
        }
      }
    }
  }
  EXPECT_EQ(differing, 0);

  std::ofstream(dir.path() / "text", std::ios::binary) << "no picture here\r\n";
  // Without a picture the viewer must fail with a reason and leave no file behind, not an empty or
  // black one.
  EXPECT_EQ(run_viewer("--sixel " + (dir.path() / "text").string() + " " + (dir.path() / "none.png").string(),
                       dir.path() / "messages"),
            2);
  EXPECT_NE(read_file(dir.path() / "messages").find("no sixel picture"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "none.png"));
}

TEST(ViewerCommand, DrawsBlockArtInEitherCharacterSetWithThePcFont) {
  testing_support::TempDir dir("tavolen-viewer-blocks");
  // Dark fields with a bright line: both character sets show it alike.
  Canvas canvas(test_fonts());
  // In base 36, HR is 639, 4Z is 179, 50 is 180 and 9P is 349: a blue field over rows 0 to 179, a
  // red one below it down to the last row, and a line at y = 10.
  canvas.run("!|S0101|B0000HR4Z|S0104|B0050HR9P|c0E|L000AHR0A");
  std::ofstream(dir.path() / "art.437", std::ios::binary) << "\x1b[2J\x1b[H" << block_art(canvas, BlockCharset::cp437);
  std::ofstream(dir.path() / "art.utf8", std::ios::binary) << "\x1b[2J\x1b[H" << block_art(canvas, BlockCharset::utf8);
  for (const char* name : {"art.437", "art.utf8"}) {
    SCOPED_TRACE(name);
    const fs::path png = dir.path() / (std::string(name) + ".png");
    ASSERT_EQ(run_viewer("--block-art " + (dir.path() / name).string() + " " + png.string(), dir.path() / "messages"), 0)
        << read_file(dir.path() / "messages");
    std::string error;
    const auto picture = read_png(read_file(png), error);
    ASSERT_TRUE(picture) << error;
    ASSERT_EQ(picture->width, 640);
    // 24 rows of 16 pixels give 384, and 80 columns of 8 give 640. This is the size of the text
    // screen, not of the 350-line drawing.
    ASSERT_EQ(picture->height, 384);
    // The line at y = 10 lies in the first row's lower half; the top of each cell of rows 0 to 4 is
    // blue, row 0's bottom is yellow, the bottom rows are red.
    auto rgb_at = [&](int x, int y) {
      const std::size_t at = (static_cast<std::size_t>(y) * 640 + x) * 3;
      return std::array<int, 3>{picture->rgb[at], picture->rgb[at + 1], picture->rgb[at + 2]};
    };
    // A half block covers 8 lines of its 16-line cell: y = 2 is in the upper half of row 0, y = 12
    // in its lower half, and y = 380 in row 23.
    EXPECT_EQ(rgb_at(300, 2), (std::array<int, 3>{0, 0, 170}));
    EXPECT_EQ(rgb_at(300, 12), (std::array<int, 3>{255, 255, 85}));
    EXPECT_EQ(rgb_at(300, 380), (std::array<int, 3>{170, 0, 0}));
  }
  // The two streams hold different bytes for the same blocks, so equal files prove that the
  // character set was recognised in each.
  EXPECT_EQ(read_file(dir.path() / "art.437.png"), read_file(dir.path() / "art.utf8.png"));
}

TEST(GalleryPage, LinksEachShownEntryToItsBlockArt) {
  testing_support::TempDir dir("tavolen-gallery-blocks");
  NodeScreens screens;
  for (std::size_t i = 0; i < screens.entries.size(); ++i) screens.entries[i].letter = static_cast<char>('A' + i);
  GalleryEntry& shown = screens.entries[1];
  // Both flags are set by hand because no door ran here; entry C below is listed but not shown, so
  // it must get neither link nor file.
  shown.listed = shown.shown = true;
  shown.file_name = shown.description = "RED.RIP";
  shown.screen.bytes = "\f\r\n!|*\r\n!|S0104|B0000HR9P|c0F|L0000HR9P\r\n";
  GalleryEntry& missing = screens.entries[2];
  missing.listed = true;
  missing.file_name = missing.description = "GONE.RIP";
  std::string error;
  ASSERT_TRUE(write_gallery(screens, EntryNotes{}, "node", dir.path(), test_fonts(), error)) << error;
  const std::string page = read_file(dir.path() / "index.html");
  EXPECT_NE(page.find("<a href=\"entry-B-blocks.png\">As block art</a>"), std::string::npos);
  // The first and the last match are at the same place, so there is exactly one.
  EXPECT_EQ(page.find("-blocks.png"), page.rfind("-blocks.png")) << "one link, for the one entry shown";
  Canvas canvas(test_fonts());
  // The expected picture takes the caller's way again: draw the bytes, turn them into block art,
  // read that back as a terminal would, and draw the cells. Without a bitmap font a null pointer
  // is passed.
  canvas.run_lines(screen_lines(shown.screen.bytes));
  const auto& font = test_fonts().bitmap;
  EXPECT_EQ(read_file(dir.path() / "entry-B-blocks.png"),
            png_of_text_screen(read_ansi_screen(block_art(canvas, BlockCharset::cp437), false), font ? &*font : nullptr));
  EXPECT_FALSE(fs::exists(dir.path() / "entry-C-blocks.png"));
}

TEST(KittyPictures, TheStreamGivesBackThePngFileItCarries) {
  Canvas canvas(test_fonts());
  canvas.run("|S0104|B0000HR9P|c0F|L0000HR9P|C8C4V3C");
  const PaletteImage picture = picture_of(canvas);
  std::string error;
  // The cursor moves on both sides must be passed over, as they are in a stream that a caller was
  // sent.
  const std::string stream = "\x1b[1;8H" + kitty_picture(picture) + "\x1b[24;1H";
  const auto png = kitty_png(stream, error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(*png, png_of(picture.pixels, picture.width, picture.height, picture.colours));
  // m=1 says that more pieces follow and m=0 marks the last. iVBO is base64 for the first three
  // bytes of a PNG file, so the early cases fail for their framing; AAAA decodes to three zero
  // bytes, which is sound base64 but no PNG.
  const std::pair<std::string, std::string> faults[] = {
      {"no picture here", "no kitty graphics command (ESC _ G) in it"},
      {"\x1b_Ga=T,m=1;iVBO", "a kitty graphics command without its data or its end (ESC \\)"},
      {"\x1b_Ga=T,m=1;iVBO\x1b\\", "the picture's last piece (m=0) is missing"},
      {"\x1b_Ga=T,m=0;i*BO\x1b\\", "the data is not base64"},
      {"\x1b_Ga=T,m=0;AAAA\x1b\\", "the data is no PNG file (kitty's f=100)"},
  };
  for (const auto& [bytes, why] : faults) {
    EXPECT_FALSE(kitty_png(bytes, error)) << bytes;
    EXPECT_EQ(error, why);
  }
}

}  // namespace
}  // namespace tavolen::rip
