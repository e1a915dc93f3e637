// Whole sessions driven by fuzzed caller bytes, local keys, function keys and hang-ups at fuzzed moments
// after the main menu: whatever arrives, the caller receives only whole screens of the door one after
// another, the session ends in order (closing lines, F3's silence, F4's noise, or a lost carrier with its
// console line), nothing is logged and the status is 0.
#include "fuzz_support.h"
#include "screens/credits_screen.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "supervision/sysop_keys.h"

namespace tavolen::fuzz {
namespace {

const std::string reset = "\f\r\n!|*\r\n";

// Every block the door sends a caller after the query, longest first so that a block is never taken for
// a shorter one that begins it.
std::vector<std::string> door_blocks() {
  const ScreenList screens = fake::DoorNode::screens_as_shown();
  std::vector<std::string> blocks = {
      reset + fake::crlf_lines(chooser_lines(screens)),
      reset + fake::crlf_lines(main_menu_lines()),
      "\r\n" + fake::crlf_lines(credits_lines_sent()) + "\r\n",
      "!|*|c0F|L00001010|#|#|#\r\n",
      "!|*\r\n!|c04|R10102020\r\n|#|#|#\r\n",
      fake::enter_prompt,
      "\r\n  \033[1;37mYou have another minute to execute a command, or\r\n  you will be returned to the BBS!\r\n",
      "\r\n\r\nSorry, Your Time Has Expired\r\n\r\n",
      "\r\n\r\n The Sysop is returning you to the BBS\r\n",
      fake::closing_lines,
      line_noise(),
      reset,
  };
  return blocks;
}

// How the stream of blocks ended.
enum class Ending { closing, noise, silent, cut };

// Cuts `sent` into the door's blocks; a stream that stops inside a block ends `cut`.
Ending cut_into_blocks(const std::string& sent) {
  static const std::vector<std::string> blocks = door_blocks();
  require(sent.starts_with(fake::query), "the session starts with the query");
  std::size_t at = fake::query.size();
  std::string last;
  while (at < sent.size()) {
    auto block = std::find_if(blocks.begin(), blocks.end(),
                              [&](const std::string& b) { return sent.compare(at, b.size(), b) == 0; });
    if (block == blocks.end()) {
      std::string_view rest = std::string_view(sent).substr(at);
      bool inside = std::any_of(blocks.begin(), blocks.end(), [&](const std::string& b) { return b.starts_with(rest); });
      require(inside, "the caller receives only the door's screens, whole or cut short");
      return Ending::cut;
    }
    last = *block;
    at += block->size();
  }
  if (last == fake::closing_lines) return Ending::closing;
  if (last == line_noise()) return Ending::noise;
  return Ending::silent;
}

struct Script {
  bool hang_up = false;
  bool f3 = false;
};

// One happening of the fuzzed script, `delay` seconds after the one before.
Script add_happenings(fake::DoorNode& node, InputReader& input) {
  Script script;
  double at = 0;
  for (int count = 0; count < 32 && !input.empty(); ++count) {
    std::uint8_t kind = input.byte();
    std::uint8_t pace = input.byte();
    at += (pace & 0x7f) * ((pace & 0x80) ? 2.0 : 0.125);
    fake::Reaction reaction{count == 0 ? fake::menu_end : "", "", at, std::nullopt, false, 0};
    switch (kind % 8) {
      case 5: reaction.key = KeyPress{0, input.take(1)}; break;
      case 6: reaction.key = KeyPress{0, extended_key(input.byte())}; break;
      case 7:
        if (kind & 0x80) {
          reaction.hang_up = true;
          script.hang_up = true;
        } else {
          int function_key = (kind >> 3) % 4 + 1;
          reaction.key = KeyPress{function_key, ""};
          script.f3 = script.f3 || function_key == 3;
        }
        break;
      default: reaction.reply = input.take(input.byte() % 8 + 1); break;
    }
    node.fake.world.reactions.push_back(std::move(reaction));
  }
  return script;
}

void check_session(InputReader input) {
  fake::DoorNode node;
  node.answers_query();
  Script script = add_happenings(node, input);
  node.write_files();
  int status = run_checked(node);
  require(status == 0, "exit status " + std::to_string(status));
  require(node.error_log().empty(), "keys never make a failure");
  Ending ending = cut_into_blocks(node.sent());
  const std::vector<std::string>& console = node.console_lines();
  bool carrier_line = std::find(console.begin(), console.end(), " Carrier Lost, Returning To BBS.") != console.end();
  if (ending == Ending::cut || (ending == Ending::silent && !script.f3)) {
    require(script.hang_up && carrier_line, "a session cut short was ended by the lost carrier");
  }
  require(!carrier_line || script.hang_up, "no carrier line without a hang-up");
  require(node.fake.world.closes == 1, "the port is closed once");
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_session(tavolen::fuzz::InputReader(data, size));
  return 0;
}
