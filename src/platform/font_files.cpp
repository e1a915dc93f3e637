#include "platform/font_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavolen {

std::optional<std::string> read_font_file(const std::string& path, std::size_t limit, std::string& error) {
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
    if (content.size() > limit) break;
  }
  const bool ok = got >= 0 && content.size() <= limit;
  gzclose(file);
  if (!ok) {
    error = "cannot read " + path + (content.size() > limit ? ": larger than a font" : ": damaged");
    return std::nullopt;
  }
  return content;
}

std::string setting_value(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace tavolen
