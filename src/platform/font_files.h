// The font files the RIPscrip renderer draws text with, as a service of the platform: where they are
// (Debian's places, or where the sysop's settings put them) and what they hold.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/environment.h"

namespace tavolen {

// Where the PC font is looked for when TAVOLEN_CONSOLE_FONT is not set.
extern const char* const kDefaultConsoleFont;
// Where the Hershey fonts are looked for when TAVOLEN_HERSHEY_DIR is not set.
extern const char* const kDefaultHersheyDir;

class FontFiles {
 public:
  virtual ~FontFiles() = default;
  // The PC's 8x8 console font, a .psf or .psf.gz file.
  virtual std::string console_font() const = 0;
  // The directory of the Hershey stroke fonts, .jhf files.
  virtual std::string hershey_dir() const = 0;
  // The whole content of the font file at `path`, gunzipped when it is gzip-compressed; nothing, and
  // why in `error`, when it cannot be read, is no regular file or is over `limit` bytes.
  virtual std::optional<std::string> read(const std::string& path, std::size_t limit, std::string& error) = 0;
};

// The font files on this machine's disk.
class DiskFontFiles : public FontFiles {
 public:
  // At the places TAVOLEN_CONSOLE_FONT and TAVOLEN_HERSHEY_DIR name in `environment`, read once here,
  // else (unset or empty) Debian's.
  explicit DiskFontFiles(const Environment& environment = process_environment());
  // At the places given.
  DiskFontFiles(std::string console_font, std::string hershey_dir)
      : console_font_(std::move(console_font)), hershey_dir_(std::move(hershey_dir)) {}
  std::string console_font() const override { return console_font_; }
  std::string hershey_dir() const override { return hershey_dir_; }
  std::optional<std::string> read(const std::string& path, std::size_t limit, std::string& error) override;

 private:
  std::string console_font_;
  std::string hershey_dir_;
};

// Font files held in memory, by path, at Debian's places unless told; a missing one cannot be read.
class MemoryFontFiles : public FontFiles {
 public:
  std::map<std::string, std::string> files;  // path -> content
  std::string console_path = kDefaultConsoleFont;
  std::string hershey_path = kDefaultHersheyDir;
  int reads = 0;  // files asked for

  std::string console_font() const override { return console_path; }
  std::string hershey_dir() const override { return hershey_path; }
  std::optional<std::string> read(const std::string& path, std::size_t limit, std::string& error) override;
};

}  // namespace tavolen
