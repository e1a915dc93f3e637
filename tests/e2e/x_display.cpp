#include "x_display.h"

#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tavolen::e2e {

namespace fs = std::filesystem;

// The full path of a program on PATH, or nothing.
std::optional<std::string> find_program(const std::string& name) {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  for (std::string dir; std::getline(path, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

Child::Child(const std::vector<std::string>& argv, const std::string& output, int keep_fd,
             const std::vector<std::pair<std::string, std::string>>& environment) {
  pid_ = ::fork();
  if (pid_ != 0) return;
  const int null = ::open("/dev/null", O_RDWR);
  const int out = output.empty() ? null : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(null, 0);
  ::dup2(out, 1);
  ::dup2(null, 2);
  for (int fd = 3; fd < 256; ++fd) {
    if (fd != keep_fd) ::close(fd);
  }
  for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

Child::~Child() {
  if (pid_ <= 0 || finished_) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

bool Child::finish(int seconds) {
  for (int waited = 0; waited < seconds * 10; ++waited) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      finished_ = true;
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ::poll(nullptr, 0, 100);
  }
  return false;
}

bool Child::ended() {
  if (finished_) return true;
  int status = 0;
  finished_ = ::waitpid(pid_, &status, WNOHANG) == pid_;
  return finished_;
}

// Reads the display number that Xvfb writes to its -displayfd pipe, waiting at most `seconds`.
std::optional<std::string> read_display(int fd, int seconds) {
  std::string text;
  pollfd wait{fd, POLLIN, 0};
  while (text.find('\n') == std::string::npos && ::poll(&wait, 1, seconds * 1000) > 0) {
    char buffer[32];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (text.find('\n') == std::string::npos) return std::nullopt;
  text.erase(text.find('\n'));
  text.insert(text.begin(), ':');
  return text;
}

namespace {

// A big-endian 32-bit field of an XWD header.
std::uint32_t header_field(const std::string& bytes, std::size_t index) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[index * 4 + i]);
  return value;
}

// The channel's value for `index` in an XWD colour map of 12-byte entries (pixel, red, green, blue
// of 16 bits each, flags, pad), read as 8 bits.
std::uint8_t colour_map_value(const std::string& bytes, std::uint32_t header_size, std::uint32_t index,
                              std::size_t channel) {
  const std::size_t at = header_size + static_cast<std::size_t>(index) * 12 + 4 + channel * 2;
  return static_cast<std::uint8_t>(bytes[at]);
}

}  // namespace

// Only pixels of 3 or 4 bytes, which Xvfb at depth 24 gives.
std::optional<Shot> read_xwd(const std::string& bytes) {
  if (bytes.size() < 100) return std::nullopt;
  const std::uint32_t header_size = header_field(bytes, 0);
  const std::uint32_t width = header_field(bytes, 4);
  const std::uint32_t height = header_field(bytes, 5);
  const std::uint32_t byte_order = header_field(bytes, 7);
  const std::uint32_t bits_per_pixel = header_field(bytes, 11);
  const std::uint32_t bytes_per_line = header_field(bytes, 12);
  const std::uint32_t colours = header_field(bytes, 19);
  const std::size_t start = header_size + static_cast<std::size_t>(colours) * 12;
  // A GL client on the display (kitty) makes xwd write 3 bytes a pixel, its lines padded.
  const std::uint32_t pixel_bytes = bits_per_pixel / 8;
  if ((pixel_bytes != 3 && pixel_bytes != 4) || bytes_per_line < width * pixel_bytes ||
      start + static_cast<std::size_t>(bytes_per_line) * height > bytes.size()) {
    return std::nullopt;
  }
  const std::uint32_t masks[3] = {header_field(bytes, 14), header_field(bytes, 15), header_field(bytes, 16)};
  // A DirectColor visual (which xwd reports while a GL client such as kitty runs) looks each channel up
  // in the colour map that follows the header.
  const bool direct = header_field(bytes, 13) == 5 && colours >= 256;
  Shot shot{static_cast<int>(width), static_cast<int>(height), {}};
  shot.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = start + static_cast<std::size_t>(y) * bytes_per_line + x * pixel_bytes;
      std::uint32_t pixel = 0;
      for (std::size_t i = 0; i < pixel_bytes; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + (byte_order == 0 ? pixel_bytes - 1 - i : i)]);
        pixel = (pixel << 8) | byte;
      }
      for (std::size_t channel = 0; channel < 3; ++channel) {
        const std::uint32_t mask = masks[channel];
        if (mask == 0) return std::nullopt;
        const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
        shot.rgb.push_back(direct ? colour_map_value(bytes, header_size, value, channel) : static_cast<std::uint8_t>(value));
      }
    }
  }
  return shot;
}

std::string png_of_shot(const Shot& shot) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(shot.width);
  image.height = static_cast<png_uint_32>(shot.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, shot.rgb.data(), 0, nullptr) == 0) return {};
  std::string out(size, '\0');
  if (png_image_write_to_memory(&image, out.data(), &size, 0, shot.rgb.data(), 0, nullptr) == 0) return {};
  out.resize(size);
  return out;
}

}  // namespace tavolen::e2e
