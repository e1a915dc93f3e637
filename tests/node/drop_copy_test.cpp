#include "drop_copy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tavolen::node {
namespace {

const CopyOptions options{false, "12/26/26", "12:00"};

// A DOOR.SYS of `count` lines, "0" but where `changed` says, each ended by `end`.
std::string door_sys(const std::map<int, std::string>& changed, const std::string& end = "\r\n", int count = 35) {
  std::string text;
  for (int line = 1; line <= count; ++line) {
    auto found = changed.find(line);
    text += (found != changed.end() ? found->second : std::string("0")) + end;
  }
  return text;
}

// Lines 18 and 19 of the copy of a DOOR.SYS with `seconds` and `minutes` there.
std::pair<std::string, std::string> time_of(const std::string& seconds, const std::string& minutes) {
  DropCopy copy = make_drop_copy(door_sys({{2, "38400"}, {18, seconds}, {19, minutes}}, "\n"), options);
  DropLines lines;
  std::string fault;
  EXPECT_TRUE(read_drop_lines(copy.bytes, lines, fault)) << fault;
  return {lines.lines.at(17), lines.lines.at(18)};
}

// The seconds cut minutes that the door would count as its most, whatever the host wrote after the
// digits: the copy is then a DOOR.SYS that a second pass leaves as it is.
TEST(DropCopy, MinutesBeyondWhatTheDoorCountsAreCutByTheSecondsToo) {
  struct Case {
    const char* seconds;
    const char* minutes;
    const char* given;
  };
  const Case cases[] = {
      {"600", "40000#", "10"}, {"600", "99999999999999999999", "10"}, {"0", "40000#", "32767"},
      {"600", "255", "10"},    {"600", "255#", "255#"},             {"30", "-40000", "-32768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.seconds) + " seconds, " + c.minutes + " minutes");
    EXPECT_EQ(time_of(c.seconds, c.minutes), (std::pair<std::string, std::string>{c.seconds, c.given}));
  }
}

// Where lines end at LF, the door takes a CR right before the LF for part of the line end: a line
// whose text ends in CR keeps it only with a CR LF after it.
TEST(DropCopy, ALineEndingInCrKeepsItWhereLinesEndAtLf) {
  const std::string host = door_sys({{2, "38400"}, {10, "Ada\r\r"}}, "\n");
  DropCopy copy = make_drop_copy(host, options);
  ASSERT_EQ(copy.refusal, "");
  EXPECT_EQ(copy.bytes, door_sys({{1, "COM1:"}, {2, "38400"}, {10, "Ada\r\r"}}, "\n"));
  EXPECT_EQ(make_drop_copy(copy.bytes, options).bytes, copy.bytes);
}

TEST(DropCopy, ReadsWwivsMinutesAsSeconds) {
  struct Case {
    const char* host;
    const char* line9;
    const char* seconds;  // line 18 of the copy
    const char* minutes;  // line 19
  };
  const Case cases[] = {
      {"WWIV 5.7", "7080", "7080", "118"},   {"WWIV", "59", "59", "0"},
      {"  wwiv/5.8 ", "7080", "7080", "118"}, {"WWIV 5.7", "7080.9", "7080", "118"},
      {"WWIV 5.7", "x", "0", "x"},           {"WWIVnet", "7080", "424800", "7080"},
      {"Synchronet 3.20", "60", "3600", "60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + ", line 9 " + c.line9);
    std::string door32 = "0\r\n0\r\n38400\r\n";
    door32 += std::string(c.host) + "\r\n1\r\nAda\r\n\r\n30\r\n" + c.line9 + "\r\n1\r\n1\r\n";
    DropCopy copy = make_drop_copy(door32, options);
    ASSERT_EQ(copy.refusal, "");
    EXPECT_EQ(copy.kind, DropKind::door32_sys);
    DropLines lines;
    std::string fault;
    ASSERT_TRUE(read_drop_lines(copy.bytes, lines, fault));
    ASSERT_EQ(lines.lines.size(), 52u);
    EXPECT_EQ(lines.lines[17], c.seconds);
    EXPECT_EQ(lines.lines[18], c.minutes);
  }
}

}  // namespace
}  // namespace tavolen::node
