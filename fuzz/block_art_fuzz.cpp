// Block art of any picture, and the viewer's ANSI reader on any bytes. The input's first 48 bytes are a
// palette and the rest, repeated, the colour numbers of a 640 by 350 picture: its block art in either
// character set, read back as a terminal shows it, is the table of cells the encoder chose, 80 by 24,
// without a scroll, with CP437 backgrounds among the dark eight. The input as it is, read as a terminal
// would read it in either character set, leaves a screen of 80 by 24 cells.
#include "fuzz_support.h"
#include "pictures/picture_encoding.h"
#include "terminal_pictures.h"

namespace tavolen::fuzz {
namespace {

// The glyph each character of block art stands for; -1 for one that block art never sends.
int glyph_number(char32_t c) {
  switch (c) {
    case U'\u2580': return static_cast<int>(rip::BlockGlyph::upper_half);
    case U'\u2584': return static_cast<int>(rip::BlockGlyph::lower_half);
    case U'\u2588': return static_cast<int>(rip::BlockGlyph::full_block);
    case U'\u2591': return static_cast<int>(rip::BlockGlyph::light_shade);
    case U'\u2592': return static_cast<int>(rip::BlockGlyph::medium_shade);
    case U'\u2593': return static_cast<int>(rip::BlockGlyph::dark_shade);
    default: return -1;
  }
}

void check_block_art(std::string_view bytes) {
  constexpr std::size_t palette_bytes = 48;
  if (bytes.size() <= palette_bytes) return;
  rip::PictureColours colours{};
  for (std::size_t i = 0; i < palette_bytes; ++i) colours[i / 3][i % 3] = static_cast<std::uint8_t>(bytes[i]);
  const std::string_view pattern = bytes.substr(palette_bytes);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rip::kScreenWidth) * rip::kScreenHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()] & 15);
  for (const rip::BlockCharset charset : {rip::BlockCharset::cp437, rip::BlockCharset::utf8}) {
    const auto cells = rip::block_cells(pixels, colours, charset);
    require(cells.size() == static_cast<std::size_t>(rip::kBlockColumns * rip::kBlockRows), "80 by 24 cells");
    const rip::TextScreen screen = rip::read_ansi_screen(rip::block_art_of(cells, charset), charset == rip::BlockCharset::utf8);
    require(screen.scrolled == 0, "block art does not scroll");
    require(screen.unknown.empty(), "block art sends only what terminals know");
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const rip::TextCell& seen = screen.cells[i];
      require(glyph_number(seen.character) == static_cast<int>(cells[i].glyph), "each cell's character as chosen");
      require(seen.foreground == cells[i].foreground && seen.background == cells[i].background, "each cell's colours as chosen");
      require(charset == rip::BlockCharset::utf8 || cells[i].background < 8, "CP437 backgrounds among the dark eight");
    }
  }
}

void check_reader(std::string_view bytes) {
  for (const bool utf8 : {false, true}) {
    const rip::TextScreen screen = rip::read_ansi_screen(bytes, utf8);
    require(screen.cells.size() == static_cast<std::size_t>(rip::kTextColumns * rip::kTextRows), "a screen of 80 by 24");
    for (const rip::TextCell& cell : screen.cells) require(cell.foreground < 16 && cell.background < 16, "PC colours");
  }
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tavolen::fuzz::check_block_art(bytes);
  tavolen::fuzz::check_reader(bytes);
  return 0;
}
