/*
 * Locates font files and loads them whole. DiskFontFiles settles its two paths at construction and
 * reads through zlib, while MemoryFontFiles looks the path up in a map and counts each request,
 * failed ones included. Both hold the content to the caller's limit and report failure as an empty
 * optional with a message in error.
 */
#include "platform/font_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace tavolen {

const char* const kDefaultConsoleFont = "/usr/share/consolefonts/Uni2-VGA8.psf.gz";
const char* const kDefaultHersheyDir = "/usr/share/hershey-fonts";

namespace {

// The value of the setting `name`, or `otherwise` when it is not set or empty.
std::string setting_or(const Environment& environment, const char* name, const char* otherwise) {
  const std::string value = environment.value_or_empty(name);
  return value.empty() ? std::string(otherwise) : value;
}

}  // namespace

DiskFontFiles::DiskFontFiles(const Environment& environment)
    : DiskFontFiles(setting_or(environment, "TAVOLEN_CONSOLE_FONT", kDefaultConsoleFont),
                    setting_or(environment, "TAVOLEN_HERSHEY_DIR", kDefaultHersheyDir)) {}

std::optional<std::string> DiskFontFiles::read(const std::string& path, std::size_t limit, std::string& error) {
  // Opened without blocking and checked before zlib reads it: a FIFO or a device is no font.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "cannot read " + path + ": not a regular file";
    return std::nullopt;
  }
  // On success the gzFile owns fd and gzclose closes it; on failure fd is still ours to close.
  // Reading through zlib also passes uncompressed data along unchanged, so .psf and .psf.gz take
  // the same path.
  gzFile file = gzdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::string content;
  char buffer[16384];
  int got = 0;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) {
    content.append(buffer, static_cast<std::size_t>(got));
    // The limit counts unpacked bytes and is checked after each piece, so a small file that
    // expands hugely is dropped at most one buffer past it.
    if (content.size() > limit) break;
  }
  // After the break got is still positive, so the size needs its own test; content of exactly
  // limit bytes passes.
  const bool ok = got >= 0 && content.size() <= limit;
  gzclose(file);
  if (!ok) {
    error = "cannot read " + path + (content.size() > limit ? ": larger than a font" : ": damaged");
    return std::nullopt;
  }
  return content;
}

std::optional<std::string> MemoryFontFiles::read(const std::string& path, std::size_t limit, std::string& error) {
  ++reads;
  const auto found = files.find(path);
  if (found == files.end() || found->second.size() > limit) {
    error = "cannot read " + path + (found == files.end() ? ": No such file or directory" : ": larger than a font");
    return std::nullopt;
  }
  return found->second;
}

}  // namespace tavolen
