// The benchmark's figures for callers without RIPscrip: the door's picture of a screen, from the
// caller's key to its last byte, against the viewer drawing the same screen to PNG, and the sixel
// picture's size against libsixel's own img2sixel.
#pragma once

#include <filesystem>
#include <functional>

namespace tavolen::bench {

// The door's median seconds from the caller's key to the last byte of its picture of a screen file,
// as sixel (true) or as block art (false).
using DoorPictureTimer = std::function<double(const std::filesystem::path& screen, bool sixel)>;

// Measures the largest real screen and a typical one, the viewer `trials` times each and the door with
// `door`, and prints one report line per figure; true when every goal is met.
bool report_picture_figures(int trials, const DoorPictureTimer& door);

// Prints the usage lines that describe the picture figures.
void print_picture_figures_usage();

}  // namespace tavolen::bench
