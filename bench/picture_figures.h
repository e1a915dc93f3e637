// The benchmark's figures for callers without RIPscrip: the pictures the door draws and encodes for a
// screen, against the viewer drawing the same screen to PNG and against libsixel's own img2sixel.
#pragma once

namespace tavolen::bench {

// Measures the largest real screen and a typical one, `trials` times each, and prints one report line
// per figure; true when every goal is met.
bool report_picture_figures(int trials);

// Prints the usage lines that describe the picture figures.
void print_picture_figures_usage();

}  // namespace tavolen::bench
