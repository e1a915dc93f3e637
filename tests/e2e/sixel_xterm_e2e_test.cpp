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
#include "x_display.h"
#include "fake_fonts.h"

namespace tavolen::rip {
namespace {

namespace fs = std::filesystem;
using e2e::Child;
using e2e::find_program;
using e2e::read_display;
using e2e::read_xwd;
using e2e::Shot;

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
  Canvas canvas(test_fonts());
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
