#include "png_file.h"

#include <png.h>

#include <stdexcept>

namespace tavolen::rip {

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
  // The first call only measures, the second writes.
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

std::optional<RgbPicture> read_png(const std::string& bytes, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    error = image.message;
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGB;
  RgbPicture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    error = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

std::string png_of(const Canvas& canvas) {
  return png_of(canvas.pixels(), kScreenWidth, kScreenHeight, canvas.colours());
}

}  // namespace tavolen::rip
