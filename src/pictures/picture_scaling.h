// A picture drawn at another size for the caller's window, its 16 colours kept.
#pragma once

#include "pictures/picture_encoding.h"

namespace tavolen::rip {

// How a picture's pixels are chosen at the new size.
enum class ScalingFilter {
  nearest,     // each new pixel takes the old pixel at its place
  keeps_lines  // each new pixel takes the commonest colour of the old pixels it stands for, unless
               // those hold a thin detail (a line, a letter) of a colour rare around it: then that one
};

// `picture` at `width` by `height` pixels, in its own colours.
PaletteImage scaled_picture(const PaletteImage& picture, int width, int height, ScalingFilter filter = ScalingFilter::keeps_lines);

}  // namespace tavolen::rip
