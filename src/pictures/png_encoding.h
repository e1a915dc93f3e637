// PNG files of 16-colour pictures, written with libpng.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavolen::rip {

// The PNG file of a picture of colour numbers (row by row) with the red, green and blue of each of the
// 16 colours: an 8-bit palette picture. Raises std::runtime_error when libpng reports a fault.
std::string png_of(const std::vector<std::uint8_t>& pixels, int width, int height,
                   const std::array<std::array<std::uint8_t, 3>, 16>& colours);

}  // namespace tavolen::rip
