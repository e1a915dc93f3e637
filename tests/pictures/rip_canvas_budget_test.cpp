// The renderer's drawing budget: lines cut at the door's longest line, a ceiling on the work of one
// screen after which the picture is what was drawn so far, hostile screens that stay within time and
// memory, real screens that draw whole, and the viewer's one warning line.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/rip_canvas.h"
#include "hostile_screens.h"
#include "rip_commands.h"
#include "png_file.h"
#include "case_name.h"
#include "temp_dir.h"
#include "fake_fonts.h"

namespace tavolen::rip {
namespace {

namespace fs = std::filesystem;

using testing_rip::command;
using testing_rip::rip_line;
using testing_rip::hostile_screens;
using testing_rip::HostileCase;
using testing_rip::kBottom;
using testing_rip::kRight;

// The most memory the process has held, in bytes.
std::size_t peak_memory() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMemoryMargin = 4;  // the address sanitizer's shadow and quarantine
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kMemoryMargin = 4;
#else
constexpr std::size_t kMemoryMargin = 1;
#endif
#else
constexpr std::size_t kMemoryMargin = 1;
#endif

class HostileScreen : public testing::TestWithParam<HostileCase> {};

// Margins, not timings: a Release build draws the worst of these in well under a second; a debugging or
// sanitizer build on a loaded machine may take many times that, but nothing here may hang.
TEST_P(HostileScreen, DrawsWithinTheBudgetInBoundedTimeAndMemory) {
  const HostileCase& c = GetParam();
  const std::string bytes = c.bytes();
  const auto start = std::chrono::steady_clock::now();
  Canvas canvas(test_fonts());
  if (c.endless) {
    for (std::size_t fed = 0; !canvas.budget_spent() && fed < (std::size_t{4} << 30); fed += bytes.size()) canvas.draw(bytes);
    canvas.finish();
  } else {
    canvas.draw_screen(bytes);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(canvas.budget_spent(), c.spends);
  EXPECT_LE(canvas.work(), kDrawingBudget);
  if (c.spends) {
    EXPECT_EQ(canvas.work(), kDrawingBudget);
  }
  EXPECT_EQ(canvas.lines_cut(), c.cut);
  EXPECT_EQ(canvas.budget_warning().empty(), !c.spends && c.cut == 0) << canvas.budget_warning();
  EXPECT_LT(seconds, 60.0);
  EXPECT_LT(peak_memory(), kMemoryMargin * (std::size_t{256} << 20));
}

INSTANTIATE_TEST_SUITE_P(Table, HostileScreen, testing::ValuesIn(hostile_screens()),
                         testing_support::case_name<HostileCase>);

TEST(DrawingBudget, WhenItRunsOutThePictureIsWhatWasDrawnBeforeAndNothingAfter) {
  // Ten bars of ten rows, one per line, each in its own colour: the budget runs out inside the fourth.
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) {
    std::string& line = lines.emplace_back(1, '!');
    line += command("S", {1, i + 1});
    line += command("B", {0, 10 * i, kRight, 10 * i + 9});
  }
  std::vector<std::uint64_t> work_after;
  Canvas measured(test_fonts());
  for (const std::string& line : lines) {
    measured.run(line);
    work_after.push_back(measured.work());
  }
  const std::uint64_t budget = work_after[2] + (work_after[3] - work_after[2]) / 2;
  Canvas canvas(test_fonts(), budget);
  canvas.run_lines(lines);
  ASSERT_TRUE(canvas.budget_spent());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(canvas.area({0, 10 * i, kRight, 10 * i + 9}), std::vector<std::uint8_t>(6400, static_cast<std::uint8_t>(i + 1)))
        << "bar " << i << " is drawn whole";
  }
  const auto fourth = canvas.area({0, 30, kRight, 39});
  EXPECT_EQ(fourth.front(), 4) << "the fourth bar is begun";
  EXPECT_EQ(fourth.back(), 0) << "and not finished";
  EXPECT_EQ(canvas.area({0, 40, kRight, kBottom}), std::vector<std::uint8_t>(640u * 310u, 0)) << "nothing after it";
  EXPECT_EQ(canvas.budget_warning(), "the drawing stopped at line 4, where the screen had spent the " +
                                         std::to_string(budget) +
                                         " steps of work one screen may take; the picture is what was drawn before");

  canvas.run(lines[9]);
  EXPECT_EQ(canvas.pixel(0, 95), 0) << "a spent canvas draws nothing more";
  canvas.renew_budget();
  canvas.run(lines[9]);
  EXPECT_EQ(canvas.pixel(0, 95), 10) << "a renewed budget draws again";
  EXPECT_FALSE(canvas.budget_spent());
  EXPECT_NE(canvas.budget_warning().find("line 4,"), std::string::npos) << "and the report of the cut stays";
}

// A line of `length` bytes: `head`, harmless colour commands, then `tail` at its very end.
std::string padded(const std::string& head, std::size_t length, const std::string& tail) {
  std::string line = head;
  while (line.size() + 4 <= length - tail.size()) line += command("c", {15});
  line.append(length - tail.size() - line.size(), 'x');
  return line + tail;
}

// Lines that pass the longest line, or join into one that does, and what is drawn of them.
struct CutCase {
  std::string name;
  std::string bytes;
  std::vector<std::pair<int, int>> drawn;      // pixels that must be set
  std::vector<std::pair<int, int>> not_drawn;  // pixels that must stay black
  std::size_t cut;
  std::string warning;
};

std::vector<CutCase> cut_cases() {
  const std::string top = rip_line(command("c", {15}) + command("L", {0, 0, kRight, 0}));  // row 0
  const std::string row10 = command("L", {0, 10, kRight, 10});
  const std::string row20 = rip_line(command("L", {0, 20, kRight, 20}));
  const std::size_t longest = kLongestDrawnLine;
  // 15 bytes of the first line and 4 of each after it: line 16382 is the one that passes the longest.
  std::string continued = top + "\\\r\n";
  for (int i = 0; i < 20000; ++i) continued += command("c", {15}) + "\\\r\n";
  return {
      {"a line of exactly the longest length", padded(top, longest, row10) + "\r\n", {{5, 0}, {5, 10}}, {}, 0, ""},
      {"a line one byte longer", padded(top, longest + 1, row10) + "\r\n" + row20 + "\r\n", {{5, 0}, {5, 20}},
       {{5, 10}}, 1, "line 1 is longer than 65536 bytes and drawn only as far as that"},
      {"continued lines that join beyond the longest length", continued + row10 + "\r\n" + row20 + "\r\n",
       {{5, 0}, {5, 20}}, {{5, 10}}, 1, "line 16382 is longer than 65536 bytes and drawn only as far as that"},
      {"a long line that continues takes the next line with it",
       padded(top, longest + 100, "\\") + "\r\n" + rip_line(row10) + "\r\n" + row20 + "\r\n", {{5, 0}, {5, 20}}, {{5, 10}}, 1,
       "line 1 is longer than 65536 bytes and drawn only as far as that"},
      {"two long lines", padded(top, longest + 1, row10) + "\r\n" + padded(row20, longest + 9, row10) + "\r\n",
       {{5, 0}, {5, 20}}, {{5, 10}}, 2,
       "2 lines (the first is line 1) are longer than 65536 bytes and drawn only as far as that"},
  };
}

// The three ways a screen reaches the canvas: whole, a byte at a time, and as lines.
const std::vector<std::pair<std::string, std::function<void(Canvas&, const std::string&)>>>& feeds() {
  static const std::vector<std::pair<std::string, std::function<void(Canvas&, const std::string&)>>> ways = {
      {"whole", [](Canvas& canvas, const std::string& bytes) { canvas.draw_screen(bytes); }},
      {"a byte at a time",
       [](Canvas& canvas, const std::string& bytes) {
         for (const char c : bytes) canvas.draw(std::string_view(&c, 1));
         canvas.finish();
       }},
      {"as lines", [](Canvas& canvas, const std::string& bytes) { canvas.run_lines(screen_lines(bytes)); }},
  };
  return ways;
}

TEST(LongLines, AreDrawnAsFarAsTheDoorsLongestLineAndTheLinesAfterThemKeepTheirPlace) {
  for (const CutCase& c : cut_cases()) {
    for (const auto& [way, feed] : feeds()) {
      SCOPED_TRACE(c.name + ", " + way);
      Canvas canvas(test_fonts());
      feed(canvas, c.bytes);
      for (const auto& [x, y] : c.drawn) EXPECT_EQ(canvas.pixel(x, y), 15) << x << "," << y;
      for (const auto& [x, y] : c.not_drawn) EXPECT_EQ(canvas.pixel(x, y), 0) << x << "," << y;
      EXPECT_EQ(canvas.lines_cut(), c.cut);
      EXPECT_EQ(canvas.budget_warning(), c.warning);
      EXPECT_FALSE(canvas.budget_spent());
    }
  }
}

// The contents of a file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The screen files of the examples, and of the real screens when they are at hand.
std::vector<fs::path> screen_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (entry.path().extension() == ".RIP") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RealScreenBudget, DrawWholeWithinAFifthOfTheBudgetFedInAnyPieces) {
  const fs::path rips = fs::path(TAVOLEN_SHARED_DIR) / "rips";
  if (!fs::is_directory(rips)) GTEST_SKIP() << rips << " is not there";
  const auto files = screen_files(rips);
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = read_file(file);
    Canvas whole(test_fonts());
    whole.draw_screen(bytes);
    EXPECT_FALSE(whole.budget_spent());
    EXPECT_EQ(whole.lines_cut(), 0u);
    EXPECT_LE(whole.work(), kDrawingBudget / 5);
    Canvas as_lines(test_fonts());
    as_lines.run_lines(screen_lines(bytes));
    EXPECT_EQ(as_lines.pixels(), whole.pixels());
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4095}}) {
      Canvas pieces(test_fonts());
      for (std::size_t at = 0; at < bytes.size(); at += piece) pieces.draw(std::string_view(bytes).substr(at, piece));
      pieces.finish();
      EXPECT_EQ(pieces.pixels(), whole.pixels()) << "in pieces of " << piece;
      EXPECT_EQ(pieces.work(), whole.work()) << "in pieces of " << piece;
    }
  }
}

TEST(RealScreenBudget, TheExamplesDrawWholeFedInAnyPieces) {
  const auto files = screen_files(fs::path(TAVOLEN_SOURCE_DIR) / "examples");
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::string bytes = read_file(file);
    Canvas as_lines(test_fonts());
    as_lines.run_lines(screen_lines(bytes));
    EXPECT_FALSE(as_lines.budget_spent());
    for (const auto& [way, feed] : feeds()) {
      Canvas canvas(test_fonts());
      feed(canvas, bytes);
      EXPECT_EQ(canvas.pixels(), as_lines.pixels()) << way;
    }
  }
}

// What a program wrote on its standard output and its standard error, and its exit status.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `argv` with standard output and standard error each into a file of `dir`.
Ran run_program(const std::vector<std::string>& argv, const fs::path& dir) {
  const fs::path out = dir / "stdout";
  const fs::path err = dir / "stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    std::FILE* o = std::freopen(out.c_str(), "w", stdout);
    std::FILE* e = std::freopen(err.c_str(), "w", stderr);
    if (o == nullptr || e == nullptr) ::_exit(127);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

// What the viewer says first of fonts it draws as blocks; nothing when every font is installed.
std::string font_warnings() {
  std::string text;
  for (const std::string& warning : test_fonts().warnings) text += "tavolen-ripview: warning: " + warning + "\n";
  return text;
}

TEST(ViewerBudget, APictureCutByTheBudgetIsWrittenWithOneWarningLine) {
  testing_support::TempDir dir("tavolen-budget");
  const fs::path screen = dir.path() / "FILLS.RIP";
  std::ofstream(screen, std::ios::binary) << hostile_screens().front().bytes();
  const fs::path picture = dir.path() / "fills.png";
  const Ran drawn = run_program({TAVOLEN_RIPVIEW_BINARY, screen.string(), picture.string()}, dir.path());
  EXPECT_EQ(drawn.status, 0);
  EXPECT_EQ(drawn.out, "");
  Canvas canvas(test_fonts());
  canvas.draw_screen(read_file(screen));
  ASSERT_TRUE(canvas.budget_spent());
  EXPECT_EQ(drawn.err, font_warnings() + "tavolen-ripview: warning: " + screen.string() + ": " +
                           canvas.budget_warning() + "\n");
  EXPECT_EQ(read_file(picture), png_of(canvas)) << "the picture is what was drawn before the budget ran out";

  const fs::path plain = dir.path() / "PLAIN.RIP";
  std::ofstream(plain, std::ios::binary) << "!|c0F|L00000A0A\r\n";
  const Ran whole = run_program({TAVOLEN_RIPVIEW_BINARY, plain.string(), picture.string()}, dir.path());
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err, font_warnings()) << "no warning for a screen drawn whole";
}

TEST(ViewerBudget, WhatACallerSawGetsABudgetForEachKeyPressed) {
  testing_support::TempDir dir("tavolen-budget");
  // Each of the two screens costs about two thirds of a budget: together they would spend it.
  const std::string first = testing_rip::whole_screen_fills(300);
  const std::string second = testing_rip::whole_screen_fills(301);
  Canvas both(test_fonts());
  both.draw_screen(first + second);
  ASSERT_TRUE(both.budget_spent());
  std::ofstream(dir.path() / "stream.bin", std::ios::binary) << first + second;
  std::ofstream(dir.path() / "marks.txt") << first.size() << " A\n" << first.size() + second.size() << " B\n";
  const fs::path out = dir.path() / "seen";
  const Ran seen = run_program({TAVOLEN_RIPVIEW_BINARY, "--seen", (dir.path() / "stream.bin").string(),
                                (dir.path() / "marks.txt").string(), out.string()},
                               dir.path());
  EXPECT_EQ(seen.status, 0);
  EXPECT_EQ(seen.out, (out / "seen-01-A.png").string() + "\n" + (out / "seen-02-B.png").string() + "\n");
  EXPECT_EQ(seen.err, font_warnings()) << "no warning: each key's screen is drawn whole";
  Canvas canvas(test_fonts());
  canvas.draw_screen(first);
  canvas.renew_budget();
  canvas.draw_screen(second);
  EXPECT_EQ(read_file(out / "seen-02-B.png"), png_of(canvas));
}

}  // namespace
}  // namespace tavolen::rip
