// The check's cost in step with a screen's size, however malformed its commands: a line of thousands
// of faulty commands is summed up, not spelt out, and costs no more than its share. Generous bounds,
// for "must not go quadratic", not timings.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "check/node_check.h"
#include "fake_platform.h"
#include "hostile_screens.h"

namespace tavolen {
namespace {

using rip::testing_rip::one_line_of;

// The least seconds of three checks of a screen holding `bytes`, and the findings of the last.
double check_seconds(const std::string& bytes, std::vector<NodeFinding>& findings) {
  double least = 1e9;
  for (int trial = 0; trial < 3; ++trial) {
    fake::MemoryFileSystem files;
    files.add("HOSTILE.RIP", bytes);
    const auto start = std::chrono::steady_clock::now();
    findings = check_screen(files, "HOSTILE.RIP");
    least = std::min(least, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return least;
}

TEST(CheckCost, TenTimesTheCommandsOnALineCostAboutTenTimesAsMuch) {
  for (const std::string command : {"|Q", "|", "|L0", "|@00!", "|1U"}) {
    SCOPED_TRACE(command);
    const int count = static_cast<int>(60000 / command.size());  // a line of 60 KB, within the longest
    std::vector<NodeFinding> few;
    std::vector<NodeFinding> many;
    const double short_line = check_seconds(one_line_of(command, count / 10) + "\r\n", few);
    const double long_line = check_seconds(one_line_of(command, count) + "\r\n", many);
    ASSERT_EQ(many.size(), 1u);
    EXPECT_NE(many[0].text.find("; and "), std::string::npos) << many[0].text;
    // The square of the count would take a hundred times as long.
    EXPECT_LT(long_line, 30 * short_line + 0.05) << short_line << " s for " << count / 10 << " commands, " << long_line
                                                 << " for " << count;
  }
}

TEST(CheckCost, AScreenOfMalformedLinesIsCheckedLineByLine) {
  std::vector<NodeFinding> findings;
  const double one = check_seconds(rip::testing_rip::repeated(one_line_of("|Q", 3000), 1), findings);
  const double hundred = check_seconds(rip::testing_rip::repeated(one_line_of("|Q", 3000), 100), findings);
  EXPECT_LT(hundred, 300 * one + 0.5);
  EXPECT_EQ(findings.back().text, "90 more RIPscrip lines that a 1.54 terminal cannot parse");
}

// A malformed command costs about what a sound one of as many bytes costs: its faults are counted, not
// each spelt out (a palette without its sixteen arguments once cost ten times a sound line's share).
TEST(CheckCost, MalformedLinesCostAboutWhatSoundLinesOfTheSameSizeCost) {
  std::vector<NodeFinding> findings;
  const std::string sound = one_line_of("|L00000000", 6000) + "\r\n";
  const double sound_seconds = check_seconds(rip::testing_rip::repeated(sound, 10), findings);
  for (const auto& screen : rip::testing_rip::hostile_screens()) {
    if (!screen.malformed) continue;
    SCOPED_TRACE(screen.name);
    const std::string bytes = screen.bytes();
    const std::string line = bytes.substr(0, bytes.find('\n') + 1);
    const std::string malformed = rip::testing_rip::repeated(line.substr(0, line.size() - 2), static_cast<int>(sound.size() * 10 / line.size()));
    const double seconds = check_seconds(malformed, findings);
    EXPECT_LT(seconds, 5 * sound_seconds * static_cast<double>(malformed.size()) / (10.0 * static_cast<double>(sound.size())) + 0.05)
        << seconds << " s for " << malformed.size() << " bytes, " << sound_seconds << " s for " << 10 * sound.size() << " sound ones";
  }
}

}  // namespace
}  // namespace tavolen
