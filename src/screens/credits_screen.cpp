/*
 * Builds the RIPscrip credits lines, which the RIPscrip rendition fetches back while
 * credits_screen runs the flow shared by both renditions.
 */
#include "screens/credits_screen.h"

#include <array>

#include "screens/decoration.h"
#include "screens/enter_prompt.h"
#include "screens/rendition.h"
#include "supervision/time_limit.h"

namespace tavolen {

namespace {

// Where each credits line's label button stands, as sent.
constexpr std::array<const char*, 8> credits_boxes = {"1E14GY1C", "1E1GGY1O", "1E1SGY20", "1E2CGY2K",
                                                      "1E2OGY2W", "1E30GY38", "1E3CGY3K", "283YG446"};

}  // namespace

std::vector<Text> credits_lines_sent() {
  std::vector<Text> lines = {"\f"};
  for (const Text& line : credits_decoration()) lines.push_back(line);
  lines.push_back(
      "!|R1E3S1Y48|RGE0GGY0W|1B00000206JK000F0004040400000404000000|Y02000600"
      "|1U280GG40W0000<>RIP By Vorn\\!<>|Y02000400");
  std::vector<Text> texts = credits_lines();
  // Text i goes into box i, so both lists keep one order; at() throws if credits_lines() returns
  // fewer than eight texts.
  for (std::size_t i = 0; i < credits_boxes.size(); ++i) {
    lines.push_back("!|1U" + Text(credits_boxes[i]) + "0000<>" + texts.at(i) + "<>");
  }
  // Joined to the eighth label's line, so the closing commands come after every label.
  lines.back() += "|w0000000000|#|#|#";
  return lines;
}

Screen credits_screen(Door& door) {
  const ScreenRendition& rendition = rendition_of(door);
  check_time_and_status(door);
  rendition.send_opening(door);
  door.state.activity_mark = door.clock();
  rendition.send_credits(door);
  door.print_line("Caller Reading about the authors.");
  door.send_to_caller(door.state.crlf);
  send_enter_prompt(door);
  // A CR left here from earlier would end the wait before the caller had read anything.
  door.command_key.clear();
  wait_for_enter(door);
  return Screen::main_menu;
}

}  // namespace tavolen
