// PNG pictures of the 16-colour screen, written (through the door's encoder) and read with libpng.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/png_encoding.h"
#include "pictures/rip_canvas.h"

namespace tavolen::rip {

// The PNG file of a canvas's screen at 640 by 350, in its palette's colours.
std::string png_of(const Canvas& canvas);

// A picture read back from a PNG file as red, green and blue bytes, row by row.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Decodes a PNG file held in memory; nothing, and libpng's message in `error`, when it is no PNG.
std::optional<RgbPicture> read_png(const std::string& bytes, std::string& error);

}  // namespace tavolen::rip
