// Hostile RIPscrip screens for the tests and the benchmark of the renderer's drawing budget.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pictures/rip_checker.h"
#include "rip_commands.h"

namespace tavolen::rip::testing_rip {

// "!" and then `body`, built by appending (GCC 12 takes `"!" + temp` for an overlapping copy).
inline std::string rip_line(const std::string& body) {
  std::string line(1, '!');
  line += body;
  return line;
}

// `line` followed by CR LF, `count` times.
inline std::string repeated(const std::string& line, int count) {
  std::string out;
  out.reserve((line.size() + 2) * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += line + "\r\n";
  return out;
}

constexpr int kRight = kScreenWidth - 1;
constexpr int kBottom = kScreenHeight - 1;
constexpr int kWidest = 1295;  // the largest two-digit MegaNum, the largest radius a screen can ask for

// `count` fills of the whole screen, each in the next colour and none meeting the border colour.
inline std::string whole_screen_fills(int count) {
  std::string screen;
  for (int i = 0; i < count; ++i) {
    screen += '!';  // appended, not "!" + a temporary: GCC 12 warns of that falsely (-Wrestrict) in a Release build
    screen += command("S", {1, i % 14 + 1});
    screen += command("F", {0, 0, 15});
    screen += "\r\n";
  }
  return screen;
}

// "!" and then `count` times `command`: one line of commands, cut short or malformed as `command` is.
inline std::string one_line_of(const std::string& command, int count) {
  std::string line = "!";
  line.reserve(1 + command.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) line += command;
  return line;
}

// A hostile screen: its bytes, made once, or a piece that an endless stream repeats; whether it must
// spend the budget; and how many lines must be cut.
struct HostileCase {
  std::string name;
  std::function<std::string()> bytes;
  bool endless;              // `bytes` is a piece fed again and again until the budget runs out
  bool spends;               // the budget runs out
  std::size_t cut;           // lines drawn only as far as the longest line
  bool malformed = false;    // lines of malformed commands, whose check is timed too
};

// Names a case in a test's output.
inline void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// Screens made to cost as much as a screen can: many fills, a huge line, the largest coordinates and
// radii, huge polygons and font sizes, endless continuations, pastes, Bezier curves, endless streams.
inline std::vector<HostileCase> hostile_screens() {
  return {
      {"ten thousand fills of the whole screen", [] { return whole_screen_fills(10000); }, false, true, 0},
      {"one line of 3 MB",
       [] {
         std::string line = "!";
         for (int i = 0; i < 300000; ++i) line += command("L", {0, 0, kRight, kBottom});
         return line + "\r\n";
       },
       false, false, 1},
      {"filled ovals of the largest radii",
       [] { return repeated(rip_line(command("o", {320, 175, kWidest, kWidest})) + command("R", {0, 0, kRight, kBottom}), 10000); },
       false, true, 0},
      {"filled polygons of 512 points",  // round the screen's edge: short outlines, every row tested on 512 edges
       [] {
         std::string line = "!|p" + meganum(512);
         for (int i = 0; i < 128; ++i) line += meganum(i * 5) + meganum(0);
         for (int i = 0; i < 128; ++i) line += meganum(kRight) + meganum(i * 2);
         for (int i = 0; i < 128; ++i) line += meganum(kRight - i * 5) + meganum(kBottom);
         for (int i = 0; i < 128; ++i) line += meganum(0) + meganum(kBottom - i * 2);
         return repeated(line, 3000);
       },
       false, true, 0},
      {"texts at font size 10, a hundred thousand times",
       [] {
         const std::string text(10, 'W');
         return repeated(rip_line(command("Y", {0, 0, 10, 0})) + command("@", {0, 0}) + text + command("Y", {1, 0, 10, 0}) +
                             command("@", {0, 100}) + text,
                         100000);
       },
       false, true, 0},
      {"megabyte texts at font size 10, bitmap and stroke",
       [] {
         const std::string text(1 << 20, 'W');
         return rip_line(command("Y", {0, 0, 10, 0})) + command("@", {0, 0}) + text + "\r\n" + rip_line(command("Y", {1, 0, 10, 0})) +
                command("@", {0, 0}) + text + "\r\n";
       },
       false, false, 2},
      {"300,000 continued lines",
       [] {
         std::string line = command("L", {0, 0, kRight, kBottom});
         return rip_line(line) + "\\\r\n" + repeated(line + "\\", 300000) + "\r\n";
       },
       false, false, 1},
      {"pastes of a full-screen clipboard",
       [] { return rip_line(command("1C", {0, 0, kRight, kBottom})) + "0\r\n" + repeated(rip_line(command("1P", {0, 0, 1})) + "0", 100000); },
       false, true, 0},
      {"thick Bezier curves of 1295 segments",
       [] {
         return repeated("!|=" + meganum(0) + meganum(0, 4) + meganum(3) +
                             command("Z", {0, 0, kRight, kBottom, 0, kBottom, kRight, 0, kWidest}),
                         10000);
       },
       false, true, 0},
      // As few pie slices and arcs as spend the budget only when each pixel's and each step's angle counts.
      {"pie slices over the whole screen",
       [] { return repeated(rip_line(command("i", {320, 175, 0, 360, 400, 400})), 500); }, false, true, 0},
      {"arcs of the largest radii",
       [] { return repeated(rip_line(command("V", {320, 175, 0, 360, kWidest, kWidest})), 600); }, false, true, 0},
      {"buttons with 1295-pixel bevels",
       [] {
         const std::string style = "!|1B" + meganum(0) + meganum(0) + meganum(2) + meganum(512 + 256 + 32 + 16 + 8, 4) +
                                   meganum(kWidest) + meganum(15) + meganum(0) + meganum(15) + meganum(8) + meganum(7) + meganum(0) +
                                   meganum(0) + meganum(0) + meganum(0) + meganum(0, 6);
         return style + "\r\n" + repeated(rip_line(command("1U", {0, 0, kRight, kBottom, 0})) + "00<>HELLO<>", 3000);
       },
       false, true, 0},
      {"thick lines corner to corner",
       [] { return repeated("!|=" + meganum(0) + meganum(0, 4) + meganum(3) + command("L", {0, 0, kRight, kBottom}), 200000); },
       false, true, 0},
      // Malformed commands cost their reading however many faults they hold: 24 MB of each.
      {"lines of thirty thousand palettes without arguments", [] { return repeated(one_line_of("|Q", 30000), 400); },
       false, true, 0, true},
      {"lines of sixty thousand bare bars", [] { return repeated(one_line_of("|", 60000), 400); }, false, true, 0, true},
      {"lines of commands cut short", [] { return repeated(one_line_of("|L0|o1|p05|@0", 5000), 400); }, false, true, 0, true},
      {"lines of unknown commands", [] { return repeated(one_line_of("|%12", 15000), 400); }, false, true, 0, true},
      {"an endless stream of line ends", [] { return std::string(1 << 20, '\r'); }, true, true, 0},
      {"an endless stream of NUL bytes", [] { return std::string(1 << 20, '\0'); }, true, true, 0},
      {"an endless stream of pixels", [] { return repeated(rip_line(command("c", {15})) + command("X", {10, 10}), 50000); }, true,
       true, 0},
  };
}

}  // namespace tavolen::rip::testing_rip
