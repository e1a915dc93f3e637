// The sixel picture on a real terminal: xterm as a VT340 under a virtual X server shows what the door
// sends, and a screenshot of it is the canvas, pixel for pixel but for a few. Skipped where Xvfb,
// xterm or xwd are not installed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/picture_encoding.h"
#include "temp_dir.h"

namespace tavolen::rip {
namespace {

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

// A program started in the background with its output thrown away (or standard output into a file),
// ended and reaped when it goes out of scope.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& output, int keep_fd = -1) {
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
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ~Child() {
    if (pid_ <= 0 || finished_) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for the program to end by itself; false when it failed or did not end by the deadline.
  bool finish(int seconds) {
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
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  bool finished_ = false;
};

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

// A screenshot: red, green and blue of every pixel, row by row.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// A big-endian 32-bit field of an XWD header.
std::uint32_t header_field(const std::string& bytes, std::size_t index) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[index * 4 + i]);
  return value;
}

// Reads an XWD file of a true-colour screen of 24 or 32 bits a pixel; nothing when it is something else.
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
  if (bits_per_pixel != 32 || start + static_cast<std::size_t>(bytes_per_line) * height > bytes.size()) return std::nullopt;
  const std::uint32_t masks[3] = {header_field(bytes, 14), header_field(bytes, 15), header_field(bytes, 16)};
  Shot shot{static_cast<int>(width), static_cast<int>(height), {}};
  shot.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = start + static_cast<std::size_t>(y) * bytes_per_line + x * 4;
      std::uint32_t pixel = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + (byte_order == 0 ? 3 - i : i)]);
        pixel = (pixel << 8) | byte;
      }
      for (const std::uint32_t mask : masks) {
        if (mask == 0) return std::nullopt;
        shot.rgb.push_back(static_cast<std::uint8_t>((pixel & mask) >> std::countr_zero(mask)));
      }
    }
  }
  return shot;
}

// How many pixels of the canvas the screenshot shows in another colour (by more than a little in
// any channel) when the picture's top left corner is at dx, dy.
int differing_pixels(const Shot& shot, const Canvas& canvas, int dx, int dy, int step) {
  int differing = 0;
  for (int y = 0; y < kScreenHeight; y += step) {
    for (int x = 0; x < kScreenWidth; x += step) {
      if (x + dx >= shot.width || y + dy >= shot.height) {
        ++differing;
        continue;
      }
      const auto want = canvas.rgb(x, y);
      const std::size_t at = (static_cast<std::size_t>(y + dy) * shot.width + static_cast<std::size_t>(x + dx)) * 3;
      for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(shot.rgb[at + c] - want[c]) > 8) {
          ++differing;
          break;
        }
      }
    }
  }
  return differing;
}

// The fewest differing pixels over the places near the window's corner where the picture may stand.
int best_difference(const Shot& shot, const Canvas& canvas) {
  int best_dx = 0;
  int best_dy = 0;
  int best = kScreenWidth * kScreenHeight;
  for (int dy = 0; dy <= 8; ++dy) {
    for (int dx = 0; dx <= 8; ++dx) {
      const int d = differing_pixels(shot, canvas, dx, dy, 4);
      if (d < best) {
        best = d;
        best_dx = dx;
        best_dy = dy;
      }
    }
  }
  return differing_pixels(shot, canvas, best_dx, best_dy, 1);
}

TEST(SixelOnXterm, ScreenshotShowsTheCanvas) {
  const auto xvfb = find_program("Xvfb");
  const auto xterm = find_program("xterm");
  const auto xwd = find_program("xwd");
  if (!xvfb || !xterm || !xwd) GTEST_SKIP() << "Xvfb, xterm or xwd is not installed";
  testing_support::TempDir dir("tavolen-xterm");

  // Lines, bars in every colour, a palette of its own and text: what sixel must carry exactly.
  Canvas canvas;
  canvas.run("!|a011R|a0F0K|S0102|B0000HR9P|S0104|B1010A0A0|S0103|BB0B0HRA0|c0F|L00009P9P|c0E|L009PHR00"
             "|c0C|C8080A0|c00|@2020Tavolen|S010D|BF0A0HR9P|c01|R14141J1J");
  const fs::path stream = dir.path() / "picture.six";
  std::ofstream(stream, std::ios::binary) << "\x1b[?25l\x1b[2J\x1b[H" << sixel_picture(canvas);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  Child server({*xvfb, "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "800x480x24", "-nolisten", "tcp"},
               "", pipe_fds[1]);
  ::close(pipe_fds[1]);
  const auto display = read_display(pipe_fds[0], 30);
  ::close(pipe_fds[0]);
  ASSERT_TRUE(display) << "Xvfb did not start";

  const fs::path shown = dir.path() / "shown";
  const std::string command = "cat '" + stream.string() + "' && touch '" + shown.string() + "' && exec sleep 600";
  Child terminal({*xterm, "-display", *display, "-ti", "vt340", "-geometry", "120x32+0+0", "-fn", "fixed", "-b", "0",
                  "-e", "/bin/sh", "-c", command},
                 "");
  // The terminal has shown the picture once it has read it all and painted; a screenshot too early
  // shows a part of it, so it is taken again until it matches or the deadline passes.
  int difference = kScreenWidth * kScreenHeight;
  const fs::path shot_file = dir.path() / "screen.xwd";
  for (int attempt = 0; attempt < 60 && difference > 0; ++attempt) {
    ::poll(nullptr, 0, 500);
    if (!fs::exists(shown)) continue;
    Child camera({*xwd, "-root", "-silent", "-display", *display}, shot_file.string());
    if (!camera.finish(30)) continue;
    std::ifstream in(shot_file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto shot = read_xwd(bytes);
    ASSERT_TRUE(shot) << "xwd wrote no true-colour screenshot";
    difference = best_difference(*shot, canvas);
    if (difference <= kScreenWidth * kScreenHeight / 200) break;
  }
  ASSERT_TRUE(fs::exists(shown)) << "xterm did not show the picture";
  // Half a percent leaves room for a terminal that rounds the palette's percentages differently.
  EXPECT_LE(difference, kScreenWidth * kScreenHeight / 200) << "pixels off";
}

}  // namespace
}  // namespace tavolen::rip
