// A caller whose terminal has no RIPscrip, end to end: the built door on a pseudo-terminal as the line,
// the sysop console on a second one, a whole session of text screens and pictures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "door_node.h"
#include "door_stream.h"
#include "node_dir.h"
#include "pictures/picture_encoding.h"
#include "screens/picture_sending.h"
#include "screens/terminal_query.h"
#include "screens/text_screens.h"
#include "virtual_terminal.h"
#include "fake_fonts.h"

namespace tavolen::e2e {
namespace {

using caller::CallerSession;
namespace marks = caller::marks;

// The screen list of NodeDir as the chooser shows it.
ScreenList node_screens() {
  ScreenList screens;
  for (int k = 1; k <= 20; ++k) screens[k] = {"No Screen Here Yet", "Screen " + std::to_string(k)};
  screens[1].file_name = "harbour.rip";
  return screens;
}

// A launch that offers pictures to callers without RIPscrip, the console as a transcript or on a
// terminal of its own.
caller::DoorLaunch plain_launch(const NodeDir& node, caller::ConsoleMode console) {
  node.write_files();
  caller::DoorLaunch launch = node.launch();
  launch.console = console;
  launch.environment.push_back({"TERM", "xterm"});
  launch.environment.push_back({"TAVOLEN_WITHOUT_RIP", "pictures"});
  return launch;
}

// Waits for each screen's end and answers it with its key, as a caller does once the screen is up.
void play(CallerSession& session, const std::vector<std::pair<std::string, std::string>>& script) {
  for (const auto& [wait, key] : script) {
    ASSERT_TRUE(session.wait_for(wait, seconds(5))) << caller::escape_bytes(key);
    session.pump_for(caller::Millis(150));
    session.send(key);
  }
}

TEST(PlainEndToEnd, AWholeSessionOfTextScreensAndAPictureByteForByte) {
  NodeDir node;
  CallerSession session;
  session.start(plain_launch(node, caller::ConsoleMode::capture));
  ASSERT_TRUE(session.wait_for(marks::rip_query, seconds(5)));
  ASSERT_TRUE(session.wait_for(marks::attributes_query, seconds(5)));
  session.send("\033[?62;4;22c");  // foot: sixel, UTF-8
  const TextCharset utf8 = TextCharset::utf8;
  const std::string opening = text_opening();
  const std::string menu = opening + text_main_menu(utf8);
  const std::string chooser = opening + text_chooser(node_screens(), utf8);
  const std::string prompt = text_enter_prompt(utf8);
  play(session, {{menu, "S"}, {chooser, "a"}, {prompt, "\r"}, {chooser, "X"}, {menu, "R"}, {prompt, "\r"},
                 {menu, "Q"}});
  auto status = session.wait_exit(seconds(10));
  ASSERT_TRUE(status && status->is(0));

  rip::Canvas canvas(test_fonts());
  canvas.run_lines(rip::screen_lines(node.read("harbour.rip")));
  int prompt_row = 0;
  const std::string harbour =
      opening + picture_bytes(canvas, PictureForm::sixel, utf8, rip::kDefaultWindow, prompt_row) + prompt;
  const std::string credits = opening + text_credits(utf8) + "\r\n" + prompt;
  EXPECT_EQ(session.received(), std::string(marks::rip_query) + terminal_questions() + menu +
                                    chooser + harbour + chooser + opening + menu + credits + menu +
                                    std::string(marks::text_closing_lines));
  EXPECT_FALSE(node.exists("KORVENDA.ERR"));

  const std::string& transcript = session.console_output();
  for (const char* line : {"No RIPscrip: pictures as sixel graphics, text in UTF-8.\n",
                           "Displaying Screen Choices To Caller. Waiting for command.\n",
                           "User Selected Screen harbour.rip\n", "Caller Reading about the authors.\n"}) {
    EXPECT_NE(transcript.find(line), std::string::npos) << line << transcript;
  }

  // What the caller saw, as the simulated caller reads it.
  std::vector<caller::Seen> seen = caller::find_screens(session.received(), session.traffic());
  std::vector<caller::SeenKind> kinds;
  for (const caller::Seen& item : seen) kinds.push_back(item.kind);
  using K = caller::SeenKind;
  EXPECT_EQ(kinds, (std::vector<K>{K::main_menu, K::chooser, K::picture, K::chooser, K::main_menu, K::credits,
                                   K::main_menu, K::closing}));
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[2].key, "a");
  EXPECT_EQ(seen[1].labels.front(), "(A) Screen 1");
  EXPECT_EQ(seen[1].labels.back(), "(X) Exit Back To The BBS");
}

// Minutes pass in seconds when the door runs under faketime at sixty times the speed; the RIPscrip
// window then lasts a thirtieth of a second, and the forced settings spare the questions (a lone ESC
// and an SGR 0 stand in for them, for a terminal to swallow).
TEST(PlainEndToEnd, AnIdleCallerIsWarnedAndTheSysopReturnsThem) {
  if (!std::filesystem::exists("/usr/bin/faketime")) GTEST_SKIP() << "faketime is not installed";
  NodeDir node;
  caller::DoorLaunch launch = plain_launch(node, caller::ConsoleMode::terminal);
  launch.environment.push_back({"TAVOLEN_PICTURES", "blocks"});
  launch.environment.push_back({"TAVOLEN_CHARSET", "cp437"});
  launch.environment.push_back({"TAVOLEN_WINDOW", "80x24"});
  launch.argv.insert(launch.argv.begin(), {"/usr/bin/faketime", "-f", "+0 x60"});
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  launch.environment.push_back(
      {"ASAN_OPTIONS", std::string(sanitizer_options ? sanitizer_options : "") + ":verify_asan_link_order=0"});
  CallerSession session;
  session.start(launch);
  const std::string menu = text_opening() + text_main_menu(TextCharset::cp437);
  const std::string warning =
      "\r\n  \033[1;37mYou have another minute to execute a command, or\r\n  you will be returned to the BBS!\r\n";
  ASSERT_TRUE(session.wait_for(menu, seconds(5)));
  ASSERT_TRUE(session.wait_for(warning, seconds(10)));
  session.pump_for(caller::Millis(100));
  ASSERT_TRUE(session.send_console("\033OP"));  // F1 as an xterm sends it
  auto status = session.wait_exit(seconds(10));
  ASSERT_TRUE(status && status->is(0));
  EXPECT_EQ(session.received(), std::string(marks::rip_query) + "\033\033[0m" + menu + warning +
                                    "\r\n\r\n The Sysop is returning you to the BBS\r\n" +
                                    std::string(marks::text_closing_lines));
  VirtualTerminal console(25, 80);
  console.follow(session.console_output());
  const std::string picture = console.picture();
  // The status lines stand as for a RIPscrip caller: the clock has run on two minutes meanwhile.
  const std::vector<std::string> lines = console.history();
  EXPECT_GT(row_containing(lines, " Tavolen v1.20"), 0) << picture;
  EXPECT_GT(row_containing(lines, " Caller: Ada Quill                     Security: 30     Baud: 38400   TL: 5"), 0)
      << picture;
  EXPECT_NE(picture.find("you will be returned to the BBS!"), std::string::npos) << picture;
  EXPECT_NE(picture.find(" The Sysop is returning you to the BBS"), std::string::npos) << picture;
}

TEST(PlainEndToEnd, WithTheSettingOffEveryAnswerThatIsNotRipscripIsRefusedAsToday) {
  // Each session takes six seconds (the window and the refusal's pause): the fake platform's test goes
  // through every answer, this one through a few over the real line, with each way of leaving it off.
  const std::string refusal(marks::refusal);
  const std::pair<const char*, std::string> cases[] = {
      {"", ""}, {"refuse", "\033[?62;4;22c"}, {"nonsense", "\033[=67;84;101;114;109;1;324c"}, {"", "ripscrip015400"}};
  for (const auto& [setting, answer] : cases) {
    SCOPED_TRACE(std::string(setting) + " " + caller::escape_bytes(answer));
    NodeDir node;
    node.write_files();
    caller::DoorLaunch launch = node.launch();
    if (*setting) launch.environment.push_back({"TAVOLEN_WITHOUT_RIP", setting});
    CallerSession session;
    session.start(launch);
    ASSERT_TRUE(session.wait_for(marks::rip_query, seconds(5)));
    if (!answer.empty()) session.send(answer);
    auto status = session.wait_exit(seconds(10));
    ASSERT_TRUE(status && status->is(0));
    EXPECT_EQ(session.received(), std::string(marks::rip_query) + refusal + std::string(marks::closing_lines));
  }
}

}  // namespace
}  // namespace tavolen::e2e
