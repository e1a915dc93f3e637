// The main menu, the chooser, the screen display and the credits, as whole byte streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "door_node.h"
#include "screens/credits_screen.h"
#include "screens/decoration.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"

namespace tavolen {
namespace {

using fake::crlf_lines;
using fake::DoorNode;
using Lines = std::vector<std::string>;

// These bytes stand before each screen in the expected streams: form feed, line end, and the RIP
// command that resets the windows. The helpers that cut a screen file out of a stream also skip by
// its length, so a change here moves their cuts too.
const std::string reset = "\f\r\n!|*\r\n";

TEST(MainMenu, FixedLinesStandAsListed) {
  Lines lines = main_menu_lines();
  // The sum follows the blocks compared below: 4 opening lines (0 to 3), 10 of decoration (4 to
  // 13), 4 of titles (14 to 17), 6 of side boxes (18 to 23) and 6 of buttons (24 to 29). It has to
  // be an ASSERT, since a shorter list would send the iterators past the end.
  ASSERT_EQ(lines.size(), 4u + 10 + 4 + 6 + 6);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4), (Lines{"\f", "!|1K", "!|*", "!|1K|*|w0J0B1R0F00"}));
  EXPECT_EQ(Lines(lines.begin() + 14, lines.begin() + 18),
            (Lines{"!|R1E48GY8G|1B00000206JK000F0004040400000404000000|Y04000600",
                   "!|1U1Y0CGO1G0000<>The    Korvenda<>|Y0A000400|c00|@6H00RIP|c06|@6J02RIP|c0C",
                   "!|@6L04RIP|Y02000400|1UAK1LGY1Q0000<>" + publisher_notice() + "<>",
                   "!|1U1O1J501Q0000<>Version 1.20<>|c00|p051O4G2S4G2S5K1O5K1O5K|S010C"}));
  EXPECT_TRUE(lines[23].ends_with("|Y02000500"));
  // In a button command (1U) the two base-36 digits after the four coordinates are the hotkey's
  // character code: 2B is 2*36+11 = 83, the letter S, which is also the text sent back after the
  // last "<>". Label, hotkey and reply have to change together.
  EXPECT_EQ(Lines(lines.begin() + 24, lines.end()),
            (Lines{"!|1B00000207QE020F000F080700020F07000000|1U1Y4W2I5C2B00<>S<>S",
                   "!|1U1Y682I6O2900<>Q<>Q|1U1Y7K2I802A00<>R<>R",
                   "!|1B00000206XS020F000F080700000F07000000|1U3C4WF05C0000<>Show Me Some RIP\\!<>",
                   "!|1U3C68F06O0000<>Quit Back To The BBS\\!<>|1U3C7KF0800000<>RIP By Vorn\\!<>|#|#|#", "",
                   ""}));
  // Decoration and side boxes are compared with the functions that make them, so these two checks
  // hold their place in the menu and not their contents.
  EXPECT_EQ(Lines(lines.begin() + 4, lines.begin() + 14), main_menu_decoration());
  EXPECT_EQ(Lines(lines.begin() + 18, lines.begin() + 24), main_menu_side_boxes());
}

TEST(Credits, FixedLinesStandAsListed) {
  Lines lines = credits_lines_sent();
  ASSERT_EQ(lines.size(), 1u + 2 + 1 + 8);
  EXPECT_EQ(lines[0], "\f");
  EXPECT_TRUE(lines[1].starts_with("!|1K|*|a060W|W00|=00000001"));
  EXPECT_EQ(lines[3],
            "!|R1E3S1Y48|RGE0GGY0W|1B00000206JK000F0004040400000404000000|Y02000600"
            "|1U280GG40W0000<>RIP By Vorn\\!<>|Y02000400");
  // Left, top, right and bottom of each text box, two base-36 digits apiece. The first, 1E14GY1C,
  // is x 50 to 610 and y 40 to 48; the next begins at y 52. The order is that of credits_lines(),
  // whose entry i is drawn in box i.
  const char* boxes[] = {"1E14GY1C", "1E1GGY1O", "1E1SGY20", "1E2CGY2K", "1E2OGY2W", "1E30GY38", "1E3CGY3K", "283YG446"};
  for (int i = 0; i < 8; ++i) {
    std::string expected = "!|1U" + std::string(boxes[i]) + "0000<>" + credits_lines()[i] + "<>";
    // Only the last box carries the closing commands; sent with an earlier one, they would end the
    // RIP scene before the remaining boxes.
    if (i == 7) expected += "|w0000000000|#|#|#";
    EXPECT_EQ(lines[4 + i], expected);
  }
}

TEST(Chooser, FixedLinesStandAsListedWithDescriptionsUnchanged) {
  ScreenList screens;
  for (int k = 1; k <= 20; ++k) screens[k].description = 'd' + std::to_string(k);
  // This description is made of characters that mean something in RIP. It has to come out as it
  // went in, so escaping descriptions inside chooser_lines would fail here.
  screens[3].description = "<>|raw|\\!";
  Lines lines = chooser_lines(screens);
  ASSERT_EQ(lines.size(), 1u + 7 + 14);
  EXPECT_EQ(lines[0], "\f");
  EXPECT_TRUE(lines[1].starts_with("!|1K|*|a060W|W00|=00000001"));
  // The second line ends in a backslash, RIP's sign that the command goes on in the next line, so
  // "R" and "IP" join into one word. The buttons' hotkeys count up with the letters: 1T is 36+29 =
  // 65 for A, 2C is 84 for T, and the exit button has 2G, 88, for X.
  EXPECT_EQ(Lines(lines.begin() + 8, lines.end()),
            (Lines{
                "!|1B00000206JK000F0004040400000404000000|c00|Y04000400",
                "!|1U2I0GFU0W0000<>Choose A    Screen To View\\!<>|Y0A000100|@7G00RIP|c06|@7E01R\\",
                "IP",
                "!|c0C|@7C02RIP|1P1O7S000|1PG47S000|1C1O141Y1R0|1P1O8G000|1C1O1K1Y1R0|1P1O94000",
                "!|1P1O9C000|1C1O8G1Y9K0|1P468G000|1PDM8G000|1PG48G000",
                "!|1B780C0207QE020F000F080700020C08000078|Y00000100|1U1O208W2G1T00<>(A) d1<>A",
                "!|1U1O2K8W2U1U00<>(B) d2<>B|1U1O348W2G1V00<>(C) <>|raw|\\!<>C|1U1O3O8W2G1W00<>(D) d4<>D",
                "!|1U1O488W2G1X00<>(E) d5<>E|1U1O4S8W2G1Y00<>(F) d6<>F|1U1O5C8W2G1Z00<>(G) d7<>G",
                "!|1U1O5W8W2G2000<>(H) d8<>H|1U1O6G8W2G2100<>(I) d9<>I|1U1O708W2G2200<>(J) d10<>J",
                "!|1U9G208W2G2300<>(K) d11<>K|1U9G2K8W2U2400<>(L) d12<>L|1U9G348W2G2500<>(M) d13<>M",
                "!|1U9G3O8W2G2600<>(N) d14<>N|1U9G488W2G2700<>(O) d15<>O|1U9G4S8W2G2800<>(P) d16<>P",
                "!|1U9G5C8W2G2900<>(Q) d17<>Q|1U9G5W8W2G2A00<>(R) d18<>R|1U9G6G8W2G2B00<>(S) d19<>S",
                "!|1U9G708W2G2C00<>(T) d20<>T|1U5K7S00002G00<>(X) Exit Back To The BBS<>X",
                "!|w0000000000|#|#|#",
            }));
  EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 8), chooser_decoration());
}

TEST(Screens, AWholeSessionByteForByte) {
  DoorNode node;
  node.tours_every_screen();
  EXPECT_EQ(node.run(), 0);

  const ScreenList screens = fake::DoorNode::screens_as_shown();
  const std::string menu = reset + crlf_lines(main_menu_lines());
  const std::string chooser = reset + crlf_lines(chooser_lines(screens));
  const std::string harbour = reset + "!|*|c0F|L00001010|#|#|#\r\n" + fake::enter_prompt;
  const std::string credits = reset + "\r\n" + crlf_lines(credits_lines_sent()) + "\r\n" + fake::enter_prompt;
  // Leaving the chooser for the menu sends a reset of its own before the one that begins the menu,
  // hence the single reset between the two. Each later console count can be read off this sum:
  // three menus, two choosers, one screen, one credits.
  EXPECT_EQ(node.sent(), fake::query + menu + chooser + harbour + chooser + reset + menu + credits + menu +
                             fake::closing_lines);
  EXPECT_EQ(node.error_log(), "");
  Lines console = node.console_lines();
  EXPECT_EQ(std::count(console.begin(), console.end(), "Displaying Main Menu to caller. Waiting for command."), 3);
  EXPECT_EQ(std::count(console.begin(), console.end(), "Displaying Screen Choices To Caller. Waiting for command."), 2);
  EXPECT_EQ(std::count(console.begin(), console.end(), "User Selected Screen HARBOUR.RIP"), 1);
  EXPECT_EQ(std::count(console.begin(), console.end(), "Caller Reading about the authors."), 1);
}

TEST(Chooser, KeysOtherThanTheTwentyLettersAndXAreIgnored) {
  DoorNode node;
  node.answers_query();
  node.on(fake::menu_end, "S");
  node.on(fake::chooser_end, "U");
  // An ignored key brings no output that the next answer could wait for, so these steps are given
  // an empty text and a delay instead. The lower-case "c" that follows must still pick entry C.
  for (const char* ignored : {"Y", "Z", "5", "\r", "W"}) node.on("", ignored, 0.5);
  node.on("", "c", 0.5);
  node.on(fake::enter_prompt_end, "A");
  node.on("", "Q", 0.5);
  node.on("", "\r", 0.5);
  node.on(fake::chooser_end, "X");
  node.on(fake::menu_end, "Q");
  node.run();
  const std::string& sent = node.sent();
  // The prompt must be followed directly by the next reset, so the keys typed at it leave no bytes
  // in the stream.
  EXPECT_NE(sent.find("!|c04|R10102020\r\n|#|#|#\r\n" + fake::enter_prompt + reset), std::string::npos);
  EXPECT_TRUE(sent.ends_with(fake::menu_end + fake::closing_lines));
}

// The sysop's console names what was picked and why nothing was sent.
TEST(Chooser, AMissingFileOrNoScreenBringsTheChooserBackWithoutAWord) {
  const std::map<std::string, std::string> console_line = {
      {"B", "Entry B names no screen yet: nothing sent."},
      {"D", "Screen MISSING.RIP is not in the gallery directory: not sent."}};
  for (const char* key : {"B", "D"}) {
    DoorNode node;
    node.answers_query();
    node.on(fake::menu_end, "S");
    node.on(fake::chooser_end, key);
    node.on(fake::chooser_end, "X");
    node.on(fake::menu_end, "Q");
    node.run();
    std::size_t first = node.sent().find(fake::chooser_end);
    std::string after = node.sent().substr(first + fake::chooser_end.size());
    // Two resets come in a row: the one sent on leaving the chooser, before the file is looked
    // for, and the one that begins the chooser drawn anew. Nothing may stand between them, or the
    // caller would see a trace of the failed choice.
    EXPECT_TRUE(after.starts_with(reset + reset + "\f\r\n!|1K|*|a060W")) << key;
    Lines console = node.console_lines();
    EXPECT_EQ(std::count_if(console.begin(), console.end(),
                            [](const std::string& l) { return l.starts_with("User Selected"); }), 0);
    EXPECT_EQ(std::count(console.begin(), console.end(), console_line.at(key)), 1) << key;
  }
}

TEST(Chooser, AHiddenScreenIsNamedOnTheConsole) {
  DoorNode node;
  // The hidden set is keyed by the name with "./" in front, while add() is given the bare name.
  // The file does exist here, so the console must give a different reason from the one for a
  // missing file.
  node.fake.files.hidden.insert("./MISSING.RIP");
  node.fake.files.add("MISSING.RIP", "!|#|#|#\r\n");
  node.answers_query();
  node.on(fake::menu_end, "S");
  node.on(fake::chooser_end, "D");
  node.on(fake::chooser_end, "X");
  node.on(fake::menu_end, "Q");
  node.run();
  const Lines console = node.console_lines();
  EXPECT_EQ(std::count(console.begin(), console.end(), "Screen MISSING.RIP is a hidden file: not sent."), 1);
  // The menu and the chooser put their closing "|#|#|#" behind other commands, so this text with
  // the "!" directly before it stands for the file's own contents.
  EXPECT_EQ(node.sent().find("!|#|#|#"), std::string::npos);
}

// Screen names that lead out of the gallery directory (absolute, a ".." step, a link to a file or a
// directory outside) are handled as missing screens: the caller gets exactly what a missing screen
// gives and none of the outside bytes; a link that stays inside shows its screen.
TEST(Chooser, ScreensOutsideTheGalleryAreNeverSent) {
  // The two lists match place by place: each name that leads outside faces one that is simply
  // missing, and the first and last entries show the same harbour screen in both runs.
  const char* names[] = {"HARBOUR.RIP", "/ETC/PASSWD", "..\\SECRET.TXT", "OUT.RIP", "OD\\PASSWD", "IN.RIP"};
  const char* missing[] = {"HARBOUR.RIP", "GONE1.RIP", "GONE2.RIP", "GONE3.RIP", "GONE4.RIP", "HARBOUR.RIP"};
  auto run = [](const char* const* files, bool attacked) {
    auto node = std::make_unique<DoorNode>();
    for (int k = 0; k < 6; ++k) {
      std::string name = files[k];
      // The file name fills a column of 14 characters before the description. The longest name
      // here has 13; resize would cut one longer than 14 without a word.
      name.resize(14, ' ');
      // Both runs need the same descriptions, and none empty: an empty one is replaced by the file
      // name, which would make the two streams differ for a harmless reason.
      node->screen_list_lines[static_cast<std::size_t>(k)] = name + "Entry " + std::to_string(k + 1);
    }
    if (attacked) {
      fake::MemoryFileSystem& files_on_disk = node->fake.files;
      // The outside files really exist in the fake file system. Without them the door would find
      // nothing to send, and the test would pass even if it followed the names.
      files_on_disk.add("C:\\ETC\\PASSWD", "root:x:0:0:outside bytes");
      files_on_disk.add("..\\SECRET.TXT", "outside bytes");
      files_on_disk.links["./OUT.RIP"] = "C:\\ETC\\PASSWD";
      files_on_disk.links["./OD"] = "C:\\ETC";
      files_on_disk.links["./IN.RIP"] = "HARBOUR.RIP";
    }
    node->answers_query();
    node->on(fake::menu_end, "S");
    // B to E each bring the chooser back, which is what triggers the next key. F shows its screen
    // through the inner link, so the next thing to wait for is the Enter prompt.
    for (const char* key : {"B", "C", "D", "E", "F"}) node->on(fake::chooser_end, key);
    node->on(fake::enter_prompt_end, "\r");
    node->on(fake::chooser_end, "X");
    node->on(fake::menu_end, "Q");
    EXPECT_EQ(node->run(), 0);
    return node;
  };
  std::unique_ptr<DoorNode> usual = run(missing, false);
  std::unique_ptr<DoorNode> attacked = run(names, true);
  EXPECT_EQ(attacked->sent(), usual->sent());
  EXPECT_EQ(attacked->sent().find("outside bytes"), std::string::npos);
  EXPECT_NE(attacked->sent().find(reset + "!|*|c0F|L00001010|#|#|#\r\n" + fake::enter_prompt), std::string::npos);
  Lines outside;
  for (const std::string& line : attacked->console_lines()) {
    if (line.find("outside the gallery") != std::string::npos) outside.push_back(line);
  }
  EXPECT_EQ(outside, (Lines{"Screen /ETC/PASSWD leads outside the gallery directory: not sent.",
                            "Screen ..\\SECRET.TXT leads outside the gallery directory: not sent.",
                            "Screen OUT.RIP leads outside the gallery directory: not sent.",
                            "Screen OD\\PASSWD leads outside the gallery directory: not sent."}));
  EXPECT_EQ(attacked->error_log(), "");
}

TEST(Chooser, AnEmptyDescriptionTakesTheFileNameForTheSession) {
  DoorNode node;
  node.answers_query();
  node.on(fake::menu_end, "S");
  node.run();
  // Entry C has no description in the list, so its button shows the file name; entry B names no
  // screen and shows the fixed text instead.
  EXPECT_NE(node.sent().find("<>(C) CITY.RIP<>C"), std::string::npos);
  EXPECT_NE(node.sent().find("<>(B) No Screen Here Yet<>B"), std::string::npos);
}

TEST(Screens, BackAndForthTenThousandTimesDoesNotGrowTheStack) {
  DoorNode node;
  node.answers_query();
  node.on(fake::menu_end, "S");
  // The first S has already opened the chooser, so each round goes X to the menu and S back again.
  // If each screen called the next one instead of returning, 20000 calls would pile up by the end
  // of the loop.
  for (int i = 0; i < 10000; ++i) {
    node.fake.world.sysop_presses(KeyPress{0, "X"}, 1);
    node.fake.world.sysop_presses(KeyPress{0, "S"}, 1);
  }
  node.fake.world.sysop_presses(KeyPress{0, "X"}, 1);
  node.fake.world.sysop_presses(KeyPress{0, "Q"}, 1);
  EXPECT_EQ(node.run(), 0);
  EXPECT_TRUE(node.sent().ends_with(fake::menu_end + fake::closing_lines));
}

// What the caller must receive for a screen file: each line as the rules cut it, with CR LF.
std::string expected_screen(const std::string& bytes) {
  // With no Ctrl-Z, find gives npos and substr takes the whole file.
  std::string end_of_file = bytes.substr(0, bytes.find('\x1a'));
  std::string out;
  std::string line;
  for (std::size_t i = 0; i < end_of_file.size(); ++i) {
    char c = end_of_file[i];
    if (c == '\r') {
      out += line + "\r\n";
      line.clear();
      // CR ends a line and takes an LF right behind it along. An LF without a CR is an ordinary
      // character and stays in the line.
      if (i + 1 < end_of_file.size() && end_of_file[i + 1] == '\n') ++i;
    } else if (c != '\0') {
      line.push_back(c);
    }
  }
  // What follows the last line end counts as a line even if nothing of it remains: in
  // "n\0ul\r\n\0\0" the two NULs are dropped, yet they leave an empty line, giving "nul\r\n\r\n".
  // A file that is empty or ends in CR or CR LF gets no extra line.
  bool open_line = !end_of_file.empty() && end_of_file.back() != '\r' &&
                   !(end_of_file.size() >= 2 && end_of_file.substr(end_of_file.size() - 2) == "\r\n");
  if (open_line || !line.empty()) out += line + "\r\n";
  return out;
}

// Puts the file in the list as entry A, picks it, and returns what was sent between the reset and
// the Enter prompt. The name may have at most 14 characters: with more, the unsigned subtraction
// for the padding wraps round and the string constructor throws.
std::string screen_received(const std::string& name, const std::string& bytes) {
  DoorNode node;
  node.screen_list_lines[0] = name + std::string(14 - name.size(), ' ') + "A real screen";
  node.fake.files.add(name, bytes);
  node.answers_query();
  node.on(fake::menu_end, "S");
  node.on(fake::chooser_end, "A");
  node.on(fake::enter_prompt_end, "X");
  node.run();
  std::size_t start = node.sent().find(fake::chooser_end) + fake::chooser_end.size() + reset.size();
  // The search starts behind the reset, so the slice ends at the first prompt after the file's
  // bytes; a file holding the prompt's text itself would be cut short there.
  std::size_t end = node.sent().find(fake::enter_prompt, start);
  return node.sent().substr(start, end - start);
}

TEST(ScreenDisplay, FilesAreSentAsStoredUpToTheFirstCtrlZ) {
  struct Case {
    std::string bytes;
    std::string sent;
  };
  using namespace std::string_literals;
  // The case with NULs needs the "s" suffix, since a plain literal would end at the first NUL.
  // "\x1a" takes in every hex digit behind it, so the text after it must not begin with one; the S
  // of SAUCE is no hex digit.
  const Case cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"no end", "no end\r\n"},
      {"lf\nonly\n", "lf\nonly\n\r\n"},
      {"n\0ul\r\n\0\0"s, "nul\r\n\r\n"},
      {"last\x1aSAUCE00 trailer", "last\r\n"},
      {"", ""},
      {"\x1a", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(screen_received("S.RIP", c.bytes), c.sent) << c.bytes;
}

// A screen file goes out while it is read, whatever its size and however long its lines: it is opened
// after the chooser's reset, read once, and closed behind its last line, before the Enter prompt; the
// caller gets the same bytes as ever.
TEST(ScreenDisplay, AScreenFileIsOpenOnlyWhileItIsSent) {
  using namespace std::string_literals;
  // Whole lines of 23 bytes are added until 16 MiB is reached, so the text ends in CR LF and is
  // expected back unchanged.
  std::string many_lines;
  while (many_lines.size() < (16u << 20)) many_lines += "!|c0F|L00001010|#|#|#\r\n";
  std::string long_line(200000, 'L');
  struct Case {
    const char* what;
    std::string bytes;
    std::string sent;
  };
  const Case cases[] = {
      {"16 MiB of lines", many_lines, many_lines},
      {"a line of 200000 bytes", "a\r\n" + long_line + "\r\n\0\0" + long_line, "a\r\n" + long_line + "\r\n" + long_line + "\r\n"},
      {"a line of 200000 bytes to the Ctrl-Z", long_line + "\x1a" + long_line, long_line + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    node.fake.files.add("HARBOUR.RIP", c.bytes);
    node.answers_query();
    node.on(fake::menu_end, "S");
    node.on(fake::chooser_end, "A");
    node.on(fake::enter_prompt_end, "X");
    std::vector<std::pair<bool, std::size_t>> screen_file;  // opened or closed, and the bytes sent then
    // Each opening and closing is noted with the number of bytes sent by then, which ties the
    // file's life to places in the stream.
    node.fake.files.watch = [&](const std::string& name, bool opened) {
      if (name == "./HARBOUR.RIP") screen_file.emplace_back(opened, node.sent().size());
    };
    node.run();
    std::size_t start = node.sent().find(fake::chooser_end) + fake::chooser_end.size() + reset.size();
    // compare gives a plain number, so a failure prints that and not 16 MiB of text.
    ASSERT_EQ(node.sent().compare(start, c.sent.size(), c.sent), 0);
    EXPECT_EQ(node.sent().compare(start + c.sent.size(), fake::enter_prompt.size(), fake::enter_prompt), 0);
    // Exactly one opening and one closing are allowed: the first when the reset has gone out and
    // nothing of the file has, the second when its last byte has been sent and the prompt has not.
    EXPECT_EQ(screen_file, (std::vector<std::pair<bool, std::size_t>>{{true, start}, {false, start + c.sent.size()}}));
    // Read once, and no further than the Ctrl-Z that ends it.
    std::size_t ctrl_z = c.bytes.find('\x1a');
    // Without a Ctrl-Z the count equals the file's size, so a second pass would show. With one,
    // the read that meets it may run past it, but by no more than one read's length.
    if (ctrl_z == std::string::npos) EXPECT_EQ(node.fake.files.bytes_read["./HARBOUR.RIP"], c.bytes.size());
    else EXPECT_LE(node.fake.files.bytes_read["./HARBOUR.RIP"], ctrl_z + node.fake.files.largest_read);
    EXPECT_EQ(node.fake.files.open_now, 0);
  }
}

TEST(ScreenDisplay, RealBoardScreens) {
  std::filesystem::path folder = TAVOLEN_SHARED_DIR "/rips";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample screens beside the project";
  int seen = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    // The comparison minds case, so files ending in ".rip" are passed over.
    if (file.path().extension() != ".RIP") continue;
    // Binary mode hands over line ends and Ctrl-Z as stored, which is what the comparison is
    // about.
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string name = file.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(screen_received(name, bytes.str()), expected_screen(bytes.str()));
    ++seen;
  }
  // A folder that is there but nearly empty would otherwise pass without having checked anything.
  EXPECT_GE(seen, 20);
}

}  // namespace
}  // namespace tavolen
