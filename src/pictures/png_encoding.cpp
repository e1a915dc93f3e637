#include "pictures/png_encoding.h"

#include <png.h>

#include <stdexcept>

namespace tavolen::rip {

// libpng's simplified interface writes into memory; the first call only measures, the second writes.
std::string png_of(const std::vector<std::uint8_t>& pixels, int width, int height,
                   const std::array<std::array<std::uint8_t, 3>, 16>& colours) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;  // colour numbers into a palette of 16 RGB entries
  image.colormap_entries = static_cast<png_uint_32>(colours.size());
  std::array<std::uint8_t, 16 * 3> colour_map{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) colour_map[3 * i + c] = colours[i][c];
  }
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, colour_map.data()) == 0) {
    throw std::runtime_error(std::string("libpng: ") + image.message);
  }
  std::string out(size, '\0');
  if (png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, colour_map.data()) == 0) {
    throw std::runtime_error(std::string("libpng: ") + image.message);
  }
  out.resize(size);
  return out;
}

}  // namespace tavolen::rip
