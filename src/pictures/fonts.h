// The fonts the viewer draws RIPscrip text with, read at run time from Debian's font packages: the
// PC's 8x8 character set from a console font of console-setup-linux for font 0, and the public-domain
// Hershey stroke fonts of hershey-fonts-data standing in for the stroke fonts 1 to 10.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/font_files.h"

namespace tavolen::rip {

// A bitmap font of 8 pixels a row: glyphs by PC byte (code page 437), each `height` rows, the leftmost
// pixel in the top bit.
struct BitmapFont {
  int height = 0;
  std::array<std::vector<std::uint8_t>, 256> glyphs;  // empty where the font has no glyph for the byte
};

// Reads a PSF (version 1 or 2, gzip-compressed or not) console font of 8 pixels width that has a
// Unicode table, and orders its glyphs by PC byte through that table; an error text when it cannot.
std::optional<BitmapFont> load_psf_font(FontFiles& files, const std::string& path, std::string& error);

// One stroke glyph: pen strokes as points in the font's units (y grows downwards) and its side bearings.
struct StrokeGlyph {
  int left = 0;
  int right = 0;
  std::vector<std::vector<std::pair<int, int>>> strokes;
};

// A Hershey font: glyphs for the printable ASCII bytes 32 to 126, and where capitals stand.
struct StrokeFont {
  std::array<StrokeGlyph, 95> glyphs;
  int cap_top = -12;  // y of the top of "H"
  int baseline = 9;   // y of the bottom of "H"
};

// Reads a Hershey font in the .jhf format, whose glyphs follow one another from the blank on; an error
// text when it cannot.
std::optional<StrokeFont> load_jhf_font(FontFiles& files, const std::string& path, std::string& error);

// The fonts found on this machine, and what is missing.
struct FontSet {
  std::optional<BitmapFont> bitmap;                 // font 0
  std::array<std::optional<StrokeFont>, 11> strokes;  // fonts 1 to 10 (index 0 unused)
  std::vector<std::string> warnings;                // one line per font that could not be had

  // The fonts of `files`, read now: the door's come from its platform, so that a session's pictures
  // read no file outside it; the tools read them once from the disk's font files and hand them down.
  static FontSet load(FontFiles& files);
};

// The Hershey font (file name without ".jhf") that stands in for each RIPscrip stroke font 1 to 10.
extern const std::array<const char*, 11> kHersheyFor;

}  // namespace tavolen::rip
