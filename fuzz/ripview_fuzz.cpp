// The viewer alone: any byte stream cut into lines and drawn into the canvas ends (libFuzzer's time
// and memory limits bound each input; the fills drawn are capped, see most_fills), reads and writes nothing outside the picture (the address
// sanitizer and the library's checked containers watch), and gives a valid PNG of 640 by 350 whose
// pixels are the canvas's colours (looked at on a sample).
#include "fake_fonts.h"
#include "fuzz_support.h"
#include "png_file.h"
#include "pictures/rip_canvas.h"

namespace tavolen::fuzz {
namespace {

// The most fill commands drawn for one input. A fill looks at every pixel it reaches, up to the whole
// screen, and a screen of fills alone would take seconds; the gallery's screens hold up to about 150,
// most of them small. Counted as "|F" in the bytes, text included, which can only cut early.
constexpr std::size_t most_fills = 64;

// The lines of `bytes` before the one that holds the fill beyond `most_fills`.
std::vector<std::string> bounded_lines(std::string_view bytes) {
  std::vector<std::string> lines = rip::screen_lines(bytes);
  std::size_t fills = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t at = lines[i].find("|F"); at != std::string::npos; at = lines[i].find("|F", at + 1)) ++fills;
    if (fills > most_fills) {
      lines.resize(i);
      break;
    }
  }
  return lines;
}

void check_view(std::string_view bytes) {
  rip::Canvas canvas(test_fonts());
  canvas.run_lines(bounded_lines(bytes));
  std::string error;
  std::optional<rip::RgbPicture> picture = rip::read_png(png_of(canvas), error);
  if (!picture) fail("the picture is no PNG: " + error);
  require(picture->width == rip::kScreenWidth && picture->height == rip::kScreenHeight, "a picture of 640 by 350");
  require(picture->rgb.size() == static_cast<std::size_t>(rip::kScreenWidth * rip::kScreenHeight * 3), "every pixel");
  // Every 13th pixel, a stride prime to the width so that each column is looked at on some rows.
  for (int index = 0; index < rip::kScreenWidth * rip::kScreenHeight; index += 13) {
    {
      int x = index % rip::kScreenWidth;
      int y = index / rip::kScreenWidth;
      std::array<std::uint8_t, 3> rgb = canvas.rgb(x, y);
      std::size_t at = static_cast<std::size_t>(index) * 3;
      if (picture->rgb[at] != rgb[0] || picture->rgb[at + 1] != rgb[1] || picture->rgb[at + 2] != rgb[2]) {
        fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " as the canvas has it");
      }
      if (canvas.pixel(x, y) < 0 || canvas.pixel(x, y) > 15) fail("a colour number of the palette");
    }
  }
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_view(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
