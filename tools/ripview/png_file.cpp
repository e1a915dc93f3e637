/*
 * Converts between PNG bytes and pixels, reading through libpng's simplified API in two steps,
 * header then pixels.
 */
#include "png_file.h"

#include <png.h>

#include <stdexcept>

namespace tavolen::rip {

std::optional<RgbPicture> read_png(const std::string& bytes, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    error = image.message;
    return std::nullopt;
  }
  // Must follow the header read, which sets the file's own format, and precede PNG_IMAGE_SIZE,
  // which depends on it: 640 by 350 gives 672000 bytes.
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
