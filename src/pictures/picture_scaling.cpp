#include "pictures/picture_scaling.h"

#include <algorithm>

namespace tavolen::rip {

namespace {

// A detail's colour may take at most this share of the old pixels around a new one (2 in 5) to count
// as thin: a one-pixel line over a field takes a quarter to a third there, while the two colours of a
// fill pattern take half each and are left to the commonest colour, so that the pattern stays a pattern.
constexpr int thin_share_numerator = 2;
constexpr int thin_share_denominator = 5;

// The old pixels [first, last) that the new pixel `index` of `count` stands for out of `size`; at least one.
struct Span {
  int first;
  int last;
};
std::vector<Span> spans(int size, int count) {
  std::vector<Span> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int first = static_cast<int>(static_cast<long>(i) * size / count);
    const int last = static_cast<int>(static_cast<long>(i + 1) * size / count);
    out[static_cast<std::size_t>(i)] = {std::min(first, size - 1), std::max(last, first + 1)};
  }
  return out;
}

using Counts = ColourCounts;

// Adds the colours of the old pixels in the rectangle of `xs` by `ys` to `counts`.
void count_colours(const PaletteImage& picture, Span xs, Span ys, Counts& counts) {
  for (int y = ys.first; y < std::min(ys.last, picture.height); ++y) {
    const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    for (int x = xs.first; x < std::min(xs.last, picture.width); ++x) ++counts[row[x] & 15u];
  }
}

// The colour with most pixels in `counts` other than `except`, as block art picks it.
int commonest(const Counts& counts, int except) { return commonest_colour(counts, except); }

// The new pixel of the old rectangle `xs` by `ys`, with `around` the rectangle of it and its eight
// neighbours.
// Whether the old rectangle `xs` by `ys` holds one colour only: most of a screen's do, and need no count.
bool one_colour(const PaletteImage& picture, Span xs, Span ys) {
  const std::uint8_t first = picture.pixels[static_cast<std::size_t>(ys.first) * picture.width + xs.first];
  for (int y = ys.first; y < std::min(ys.last, picture.height); ++y) {
    const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
    for (int x = xs.first; x < std::min(xs.last, picture.width); ++x) {
      if (row[x] != first) return false;
    }
  }
  return true;
}

std::uint8_t kept_colour(const PaletteImage& picture, Span xs, Span ys, Span around_x, Span around_y) {
  if (one_colour(picture, xs, ys)) return picture.pixels[static_cast<std::size_t>(ys.first) * picture.width + xs.first] & 15u;
  Counts own{};
  count_colours(picture, xs, ys, own);
  // Of colours as common, the one at the new pixel's own place, so that a pattern of even shares keeps
  // both its colours rather than the lower number's.
  const std::uint8_t at_place = picture.pixels[static_cast<std::size_t>(ys.first) * picture.width + xs.first] & 15u;
  int main = commonest(own, -1);
  if (own[at_place] == own[static_cast<std::size_t>(main)]) main = at_place;
  if (commonest(own, main) < 0) return static_cast<std::uint8_t>(main);  // one colour only
  Counts around{};
  count_colours(picture, around_x, around_y, around);
  const int field = commonest(around, -1);
  const int detail = commonest(own, field);
  if (detail < 0) return static_cast<std::uint8_t>(field);
  int total = 0;
  for (int count : around) total += count;
  const bool thin = around[static_cast<std::size_t>(detail)] * thin_share_denominator < total * thin_share_numerator;
  return static_cast<std::uint8_t>(thin ? detail : main);
}

}  // namespace

// Both filters were measured by the share of the lines' pixels that keep a pixel of the line's colour
// within one pixel of their new place. On one-pixel lines over a flat field, crossing columns of every
// phase: at 480 wide nearest keeps 89.5 %, keeps_lines 100 %; at the default window's 392 wide nearest
// keeps 74.5 % (whole columns, and the vertical lines in them, are dropped), keeps_lines 100 %. On
// DRAGON01 at 392 wide: 97.8 % against 99.8 %. keeps_lines takes 1 to 3 ms for a screen against
// nearest's 0.2 to 0.5, well inside the picture's time; its sixel stream is 2 to 7 % larger. libsixel's
// own scaling averages colours and quantises anew, which blurs a line into colours the screen never had
// and leaves the 16-colour palette. So keeps_lines is the default.
PaletteImage scaled_picture(const PaletteImage& picture, int width, int height, ScalingFilter filter) {
  PaletteImage out;
  out.width = width;
  out.height = height;
  out.colours = picture.colours;
  out.pixels.resize(static_cast<std::size_t>(width) * height);
  const std::vector<Span> xs = spans(picture.width, width);
  const std::vector<Span> ys = spans(picture.height, height);
  for (int y = 0; y < height; ++y) {
    const Span row = ys[static_cast<std::size_t>(y)];
    const Span around_y{ys[static_cast<std::size_t>(std::max(0, y - 1))].first,
                        ys[static_cast<std::size_t>(std::min(height - 1, y + 1))].last};
    for (int x = 0; x < width; ++x) {
      const Span column = xs[static_cast<std::size_t>(x)];
      std::uint8_t& pixel = out.pixels[static_cast<std::size_t>(y) * width + x];
      if (filter == ScalingFilter::nearest) {
        pixel = picture.pixels[static_cast<std::size_t>(row.first) * picture.width + column.first];
        continue;
      }
      const Span around_x{xs[static_cast<std::size_t>(std::max(0, x - 1))].first,
                          xs[static_cast<std::size_t>(std::min(width - 1, x + 1))].last};
      pixel = kept_colour(picture, column, row, around_x, around_y);
    }
  }
  return out;
}

}  // namespace tavolen::rip
