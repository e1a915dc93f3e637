// Fonts for the tests: this machine's font files in memory for the fake platform, so that a door's
// picture drawn over the fake platform can be set against the viewer's, and the fonts the viewer draws
// with, read once per test binary.
#pragma once

#include "pictures/fonts.h"
#include "platform/font_files.h"

namespace tavolen {

// The font files of this machine's disk where the process's settings put them, as the viewer reads them.
inline DiskFontFiles& test_font_files() {
  static DiskFontFiles disk;
  return disk;
}

// The fonts of this machine as the viewer draws with them, read once: what a canvas of a test draws
// text with.
inline const rip::FontSet& test_fonts() {
  static const rip::FontSet fonts = rip::FontSet::load(test_font_files());
  return fonts;
}

}  // namespace tavolen

namespace tavolen::fake {

// The font files this machine has where the viewer looks for them, held in memory.
inline MemoryFontFiles fonts_of_this_machine() {
  DiskFontFiles disk;
  MemoryFontFiles copy;
  copy.console_path = disk.console_font();
  copy.hershey_path = disk.hershey_dir();
  std::string error;
  const auto take = [&](const std::string& path) {
    if (auto content = disk.read(path, std::size_t{4} << 20, error)) copy.files[path] = std::move(*content);
  };
  take(copy.console_path);
  for (std::size_t font = 1; font < rip::kHersheyFor.size(); ++font) take(copy.hershey_path + "/" + rip::kHersheyFor[font] + ".jhf");
  return copy;
}

}  // namespace tavolen::fake
