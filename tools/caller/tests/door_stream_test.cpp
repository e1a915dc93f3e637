// Reading a received stream: the door's line rules for screen files, the screens and notices found in a
// session's bytes, the chooser's labels, and the escaping of bytes for reports and scripts.
#include "door_stream.h"

#include <gtest/gtest.h>

namespace tavolen::caller {
namespace {

using namespace std::string_literals;

TEST(ScreenAsSent, FollowsTheDoorsLineRules) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"!|c0F\r\n!|#|#|#\r\n", "!|c0F\r\n!|#|#|#\r\n"},  // CR LF lines as stored
      {"a\rb\r", "a\r\nb\r\n"},                          // a lone CR ends a line
      {"a\nb\r\n", "a\nb\r\n"},                          // an LF not after a CR stays in the line
      {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},                  // empty lines kept; the last line gets CR LF
      {"a\0b\r\n"s, "ab\r\n"},                           // NUL bytes dropped
      {"a\r\n\x1ASAUCE00 trailer", "a\r\n"},             // a Ctrl-Z ends the file
      {"a\r\nb\x1A\r\nc", "a\r\nb\r\n"},                 // text before the Ctrl-Z is the last line
      {"\0\x1A"s, "\r\n"},                               // a line of NULs alone is still a line
      {"", ""},                                          // an empty file sends nothing
      {"\x1A", ""},
  };
  for (const auto& [file, sent] : cases) {
    SCOPED_TRACE(escape_bytes(file));
    EXPECT_EQ(screen_as_sent(file), sent);
  }
}

// A chooser as the door sends it, with `descriptions` on the buttons A to T.
std::string chooser(const std::vector<std::string>& descriptions) {
  std::string text = std::string(marks::screen_reset) + "\f\r\n!|1K|*|a060W\r\n!|1U2I0GFU0W0000" +
                     std::string(marks::chooser_title) + "|Y0A000100\\\r\nIP\r\n!";
  for (std::size_t k = 0; k < descriptions.size(); ++k) {
    char letter = static_cast<char>('A' + k);
    text += "|1U1O208W2G1T00<>(" + std::string(1, letter) + ") " + descriptions[k] + "<>" + letter;
    if (k % 3 == 2) text += "\r\n!";
  }
  return text + "|1U5K7S00002G00" + std::string(marks::chooser_end);
}

std::vector<std::string> twenty(const std::string& first) {
  std::vector<std::string> labels(20, "No Screen Here Yet");
  labels[0] = first;
  return labels;
}

TEST(ChooserLabels, ReadsTheTwentyOneButtonsInOrder) {
  std::vector<std::string> descriptions = twenty("Sunset Over Vestria Bay");
  descriptions[5] = "Sail<>boats | and <>F more";  // unescaped RIPscrip characters stay in the label
  descriptions[19] = "";
  std::vector<std::string> labels = chooser_labels(chooser(descriptions));
  ASSERT_EQ(labels.size(), 21u);
  EXPECT_EQ(labels[0], "(A) Sunset Over Vestria Bay");
  EXPECT_EQ(labels[5], "(F) Sail<>boats | and <>F more");
  EXPECT_EQ(labels[19], "(T) ");
  EXPECT_EQ(labels[20], "(X) Exit Back To The BBS");
  EXPECT_TRUE(chooser_labels(std::string(marks::chooser_end)).empty());
}

// Builds a session's stream piece by piece, recording the caller's keys where they were sent.
struct Session {
  std::string received;
  std::vector<TrafficEvent> traffic;
  Session& door(std::string_view bytes) {
    traffic.push_back({Clock::now(), true, received.size(), std::string(bytes)});
    received += bytes;
    return *this;
  }
  Session& key(std::string_view bytes) {
    traffic.push_back({Clock::now(), false, received.size(), std::string(bytes)});
    return *this;
  }
};

const std::string menu = std::string(marks::screen_reset) +
                         "\f\r\n!|1K\r\n!|*\r\n!|1U3C68F06O0000<>Quit Back To The BBS\\!<>|1U3C7KF0800000<>" +
                         std::string(marks::menu_end);
const std::string credits = std::string(marks::screen_reset) + "\r\n\f\r\n!|1K|*|a060W\r\n!|R1E3S1Y48" +
                            std::string(marks::credits_title) +
                            "\r\n!|1U283YG4460000<>See more<>|w0000000000|#|#|#\r\n\r\n" +
                            std::string(marks::enter_prompt);
const std::string screen = "!|*|c0E|o8W5P1O16\r\n!|#|#|#\r\n";

TEST(FindScreens, TellsTheScreensAndNoticesOfASessionApart) {
  Session s;
  s.door(marks::rip_query).key(marks::rip_answer).door(menu).key("S").door(chooser(twenty("Sunset")));
  s.key("A").door(std::string(marks::screen_reset) + screen + std::string(marks::enter_prompt));
  s.key("\r").door(chooser(twenty("Sunset")));
  s.key("E").door(std::string(marks::screen_reset) + chooser(twenty("Sunset")));
  s.key("X").door(std::string(marks::screen_reset) + menu).key("R").door(credits).key("\r").door(menu);
  s.door(marks::sysop_notice).door(marks::closing_lines);

  std::vector<Seen> seen = find_screens(s.received, s.traffic);
  std::vector<SeenKind> kinds;
  for (const Seen& item : seen) kinds.push_back(item.kind);
  using K = SeenKind;
  ASSERT_EQ(kinds, (std::vector<K>{K::main_menu, K::chooser, K::screen_file, K::chooser, K::chooser,
                                   K::main_menu, K::credits, K::main_menu, K::sysop_notice, K::closing}));
  EXPECT_EQ(seen[1].labels.size(), 21u);
  EXPECT_EQ(seen[1].labels[0], "(A) Sunset");
  EXPECT_EQ(s.received.substr(seen[2].begin, seen[2].end - seen[2].begin), screen);
  EXPECT_EQ(seen[2].key, "A");
  EXPECT_EQ(seen[3].key, "");   // the chooser after Enter
  EXPECT_EQ(seen[4].key, "E");  // the chooser at once again: E has no screen file
  EXPECT_EQ(s.received.substr(seen[9].begin, seen[9].end - seen[9].begin), marks::closing_lines);
}

TEST(FindScreens, FindsTheRefusalAndTheEndsOfASessionWithoutScreens) {
  const std::vector<std::pair<std::string, std::vector<SeenKind>>> cases{
      {std::string(marks::rip_query) + std::string(marks::refusal) + std::string(marks::closing_lines),
       {SeenKind::refusal, SeenKind::closing}},
      {std::string(marks::screen_reset) + "\r\n" + std::string(marks::error_notice) + "\r\n",
       {SeenKind::error_notice}},
      {"\r\n\r\n" + std::string(marks::time_expired) + "\r\n" + std::string(marks::closing_lines),
       {SeenKind::time_expired, SeenKind::closing}},
      {menu + std::string(marks::line_noise), {SeenKind::main_menu, SeenKind::line_noise}},
      {menu + "\r\n  \033[1;37mYou have another minute to execute a command, or\r\n" +
           std::string(marks::idle_warning),
       {SeenKind::main_menu, SeenKind::idle_warning}},
      {"", {}},
  };
  for (const auto& [stream, expected] : cases) {
    SCOPED_TRACE(escape_bytes(stream));
    std::vector<SeenKind> kinds;
    for (const Seen& item : find_screens(stream, {})) kinds.push_back(item.kind);
    EXPECT_EQ(kinds, expected);
  }
}

TEST(EscapeBytes, WritesControlAndHighBytesReadablyAndReadsThemBack) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"\f\r\n!|*\r\n", "\\f\\r\\n!|*\\r\\n"},
      {"\033[!", "\\e[!"},
      {"RIP By Vorn\\!", "RIP By Vorn\\\\!"},
      {"\xFB\xA8\x09\0"s, "\\xFB\\xA8\\x09\\x00"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(escape_bytes(bytes), text);
    EXPECT_EQ(unescape_bytes(text), bytes);
  }
  EXPECT_EQ(unescape_bytes("a\\sb\\tc\\;\\0"), "a b\tc;\0"s);
  for (std::string_view bad : {"\\", "\\q", "\\x", "\\x4", "\\xG0"})
    EXPECT_EQ(unescape_bytes(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tavolen::caller
