#include "picture_figures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pictures/fonts.h"
#include "pictures/kitty_graphics.h"
#include "pictures/picture_encoding.h"
#include "pictures/picture_layout.h"
#include "pictures/picture_scaling.h"
#include "pictures/rip_canvas.h"
#include "platform/font_files.h"
#include "png_file.h"

namespace tavolen::bench {

namespace {

namespace fs = std::filesystem;
using rip::BlockCharset;
using rip::Canvas;

constexpr double picture_time_goal = 1.5;  // the door's key to picture against the viewer's run to PNG
constexpr double picture_size_goal = 1.2;  // the sixel stream against img2sixel -p 16 of the PNG

// The screens measured: the largest of the real ones, and one of the common size of a few kilobytes.
constexpr const char* measured_screens[] = {"SA-STATC.RIP", "CITY.RIP"};

// The whole of a file; nothing when it cannot be read.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The median seconds of `trials` runs of the viewer drawing `screen` into `png`, from its start to its
// end, as a sysop runs it.
double viewer_seconds(int trials, const fs::path& screen, const fs::path& png) {
  std::vector<double> times;
  for (int n = 0; n < trials; ++n) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(TAVOLEN_RIPVIEW_BINARY, TAVOLEN_RIPVIEW_BINARY, screen.c_str(), png.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("the viewer could not draw " + screen.string());
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The canvas of a screen file's bytes, drawn as the door draws a chosen screen.
Canvas drawn(const std::string& bytes, const rip::FontSet& fonts) {
  Canvas canvas(fonts);
  canvas.run_lines(rip::screen_lines(bytes));
  return canvas;
}

// The size of what `img2sixel -p 16` makes of a PNG file; nothing when img2sixel cannot be run.
std::optional<std::size_t> img2sixel_bytes(const fs::path& png) {
  const std::string command = "img2sixel -p 16 '" + png.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::size_t total = 0;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) total += got;
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || total == 0) return std::nullopt;
  return total;
}

// One line of the report, as the benchmark's others are; true when the goal is met.
bool report_line(const std::string& what, const std::string& figures, bool met) {
  std::printf("  %-30s %s: %s\n", what.c_str(), figures.c_str(), met ? "met" : "MISSED");
  return met;
}

// Measures one screen; true when its goals are met.
bool report_screen(const fs::path& screen, const std::string& bytes, int trials, const DoorPictureTimer& door) {
  const std::string name = screen.filename().string();
  const fs::path png = fs::temp_directory_path() / ("tavolen-bench-" + std::to_string(::getpid()) + ".png");
  const double viewer = viewer_seconds(trials, screen, png);
  bool met = true;
  char text[256];
  for (const bool sixel : {true, false}) {
    const double seconds = door(screen, sixel);
    const double ratio = seconds / std::max(viewer, 1e-9);
    std::snprintf(text, sizeof text, "key to last byte %.2f ms, viewer to PNG %.2f ms, ratio %.2f (goal at most %.1f)",
                  seconds * 1e3, viewer * 1e3, ratio, picture_time_goal);
    met &= report_line(name + (sixel ? " as sixel" : " as block art"), text, ratio <= picture_time_goal);
  }
  // The picture as the door sends it to a terminal that tells nothing of its window, and the same
  // scaled picture as a PNG file for img2sixel.
  const rip::PicturePlace place = rip::graphics_place(rip::kDefaultWindow, true);
  DiskFontFiles font_files;
  const rip::FontSet fonts = rip::FontSet::load(font_files);
  const rip::PaletteImage scaled = rip::scaled_picture(rip::picture_of(drawn(bytes, fonts)), place.width, place.height);
  const std::size_t sixel_size = rip::sixel_picture(scaled).size();
  const std::size_t kitty_size = rip::kitty_picture(scaled).size();
  {
    std::ofstream out(png, std::ios::binary);
    out << rip::png_of(scaled.pixels, scaled.width, scaled.height, scaled.colours);
  }
  const auto yardstick = img2sixel_bytes(png);
  fs::remove(png);
  std::snprintf(text, sizeof text, "%zu bytes at %dx%d, sixel %zu bytes", kitty_size, place.width, place.height,
                sixel_size);
  report_line(name + " kitty size", text, true);
  if (!yardstick) {
    return report_line(name + " sixel size", "img2sixel (libsixel-bin) cannot be run, so not measured", false) && met;
  }
  const double ratio = static_cast<double>(sixel_size) / static_cast<double>(*yardstick);
  std::snprintf(text, sizeof text, "%zu bytes, img2sixel -p 16 of the scaled PNG %zu bytes, ratio %.2f (goal at most %.1f)",
                sixel_size, *yardstick, ratio, picture_size_goal);
  return report_line(name + " sixel size", text, ratio <= picture_size_goal) && met;
}

}  // namespace

// The real screens when they are beside the project, else the first two examples.
bool report_picture_figures(int trials, const DoorPictureTimer& door) {
  std::printf("Pictures for callers without RIPscrip (medians of %d trials):\n", trials);
  bool met = true;
  int measured = 0;
  for (const char* name : measured_screens) {
    const auto bytes = read_file(fs::path(TAVOLEN_SHARED_DIR) / "rips" / name);
    if (!bytes) continue;
    met &= report_screen(fs::path(TAVOLEN_SHARED_DIR) / "rips" / name, *bytes, trials, door);
    ++measured;
  }
  if (measured == 0) {
    for (const auto& entry : fs::directory_iterator(fs::path(TAVOLEN_SOURCE_DIR) / "examples")) {
      if (entry.path().extension() != ".RIP" || measured == 2) continue;
      const auto bytes = read_file(entry.path());
      if (!bytes) continue;
      met &= report_screen(entry.path(), *bytes, trials, door);
      ++measured;
    }
  }
  return met;
}

// The figures, their yardsticks and their goals, for --help.
void print_picture_figures_usage() {
  std::printf(
      "For callers without RIPscrip (--pictures: these figures alone), on SA-STATC.RIP and CITY.RIP:\n"
      "  - the door's picture of the screen (sixel for a VT340, block art for a terminal that does not\n"
      "    answer), from the caller's key at the chooser to the picture's last byte, against a run of\n"
      "    tavolen-ripview drawing the screen to PNG (goal: at most %.1f times);\n"
      "  - the sixel picture's size, scaled for the default window (80 by 24 cells of 6 by 13 pixels),\n"
      "    against img2sixel -p 16 of the same scaled picture as PNG (goal: at most %.1f times), and\n"
      "    the size of kitty's graphics stream of it beside them.\n",
      picture_time_goal, picture_size_goal);
}

}  // namespace tavolen::bench
