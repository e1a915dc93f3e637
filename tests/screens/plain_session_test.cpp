// The session for a caller whose terminal gives no RIPscrip answer: the setting, the device attributes
// query, the text screens and the pictures, as whole byte streams over the fake platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "door_node.h"
#include "pictures/picture_encoding.h"
#include "screens/credits_screen.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "screens/picture_sending.h"
#include "screens/screen_picture.h"
#include "screens/terminal_query.h"
#include "screens/text_screens.h"
#include "caller_session.h"
#include "door_stream.h"
#include "virtual_terminal.h"
#include "fake_fonts.h"

namespace tavolen {
namespace {

using fake::crlf_lines;
using fake::DoorNode;
using Lines = std::vector<std::string>;

// plain_node waits for these bytes in the door's output before it sends its answer, and a later
// test compares them with the simulated caller's own copy, so a change to the query has to be made
// in both places.
const std::string attributes_query = "\033[c";
const std::string rip_reset = "\f\r\n!|*\r\n";
// Spelled out here instead of being taken from the door's code, so that a change to a single byte
// of the refusal shows up as a failed comparison.
const std::string refusal =
    "Your communications program does not respond to the RIP Graphics\r\nCapability Query.\r\n"
    "Your system must be capable of displaying and interpreting\r\n"
    "RIP Graphics Codes Before you can use this door.\r\nReturning you to the BBS.\r\n";
// Holds the device attributes query among its bytes, which is why a reaction set on
// attributes_query fires once the questions have gone out.
const std::string questions = terminal_questions();
// What a text session ends with after Quit, the sysop's return key or the timeout. The refusal
// tests expect fake::closing_lines in its place.
const std::string text_closing_lines =
    text_closing_opening() + "\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m\r\n\r\n";

// What the door asks a terminal that answers `answer`: the questions, twice when no device attributes
// answer comes.
std::string asked(const std::string& answer) {
  // The final letter c of a device attributes answer serves as the sign that it came whole.
  // "\033[?1;0c" has one, so the questions are expected once; an empty answer has none, so they
  // are expected twice in a row. An incomplete answer that held a c elsewhere would be misjudged,
  // so test answers must not contain one.
  return answer.find('c') != std::string::npos ? questions : questions + questions;
}

// A node whose caller gives no RIPscrip answer and answers the device attributes query with `answer`
// (nothing when empty), the sysop having set TAVOLEN_WITHOUT_RIP as `without_rip` says.
DoorNode plain_node(const std::string& answer, WithoutRip without_rip = WithoutRip::pictures) {
  DoorNode node;
  node.fake.platform.pictures.without_rip = without_rip;
  // With an empty answer no reaction is set, so the fake terminal stays silent and the door has to
  // run through its waiting times. The 0.05 seconds are what the timing test later measures
  // between the questions and the next bytes sent.
  if (!answer.empty()) node.on(attributes_query, answer, 0.05);
  return node;
}

// The picture of a screen file as the door sends it to a terminal that told nothing of its window.
std::string picture_of(const std::string& file_bytes, PictureForm form, TextCharset charset) {
  // Draws the file on a canvas of its own with the test fonts, then encodes it with the default
  // window. The sessions that compare against this must therefore leave the window unreported, or
  // the expected picture would have another size or place.
  rip::Canvas canvas(test_fonts());
  canvas.run_lines(rip::screen_lines(file_bytes));
  // Needed only to make the call; the callers of picture_of compare the bytes and have no use for
  // the row.
  int prompt_row = 0;
  return picture_bytes(canvas, form, charset, rip::kDefaultWindow, prompt_row);
}

// Compares whole lines, not parts of them, so an expected console line has to include its leading
// spaces and its full stop.
bool has_line(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A terminal's answer to the device attributes query, and what the door makes of it.
struct TerminalCase {
  // A label for failure messages only. The door never sees it; what it goes by is the answer's
  // bytes.
  const char* terminal;
  std::string answer;
  PictureForm form;
  TextCharset charset;
};

// Each answer is played through a whole session that quits at the main menu, so the choice is
// checked three ways: in the bytes of the menu, in the console line and in the time the door spent
// waiting. The rows include near misses, such as 44 where only a 4 means sixel, and an = answer
// that is not SyncTERM's.
TEST(DeviceAttributes, AnswersChooseTheFormAndTheCharacterSet) {
  const TerminalCase cases[] = {
      {"xterm -ti vt340", "\033[?64;1;2;4;6;9;15;16;17;18;21;22;28c", PictureForm::sixel, TextCharset::utf8},
      {"xterm", "\033[?1;2c", PictureForm::blocks, TextCharset::utf8},
      {"foot", "\033[?62;4;22c", PictureForm::sixel, TextCharset::utf8},
      {"SyncTERM", "\033[=67;84;101;114;109;1;324c", PictureForm::sixel, TextCharset::cp437},
      {"VT100", "\033[?1;0c", PictureForm::blocks, TextCharset::utf8},
      {"attribute 44, not 4", "\033[?62;44;22c", PictureForm::blocks, TextCharset::utf8},
      {"an ANSI answer without a mark", "\033[0c", PictureForm::blocks, TextCharset::cp437},
      {"another = answer", "\033[=1;2c", PictureForm::blocks, TextCharset::cp437},
      {"garbage", "hello\x01\xFF", PictureForm::blocks, TextCharset::cp437},
      {"noise, then foot's answer", "xy\033[?62;4;22c", PictureForm::sixel, TextCharset::utf8},
      {"no answer", "", PictureForm::blocks, TextCharset::cp437},
  };
  // Indexed by the enum's number: blocks must be 0 and sixel 1 here, and in the next array cp437 0
  // and utf8 1. Reordering either enum would make the expected console line wrong, and a picture
  // form with a higher number would read past the end.
  const char* form_words[] = {"ANSI block art", "sixel graphics"};
  const char* charset_words[] = {"CP437", "UTF-8"};
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    DoorNode node = plain_node(c.answer);
    // The end of the menu's prompt, which has the same bytes in both character sets, so one
    // reaction serves every row whatever set the door picks.
    node.on("): \033[0m", "Q", 0.5);
    EXPECT_EQ(node.run(), 0);
    const std::string& sent = node.sent();
    // An ASSERT, because the checks below take the stream apart on the assumption that the
    // RIPscrip query and the questions come first.
    ASSERT_TRUE(sent.starts_with(fake::query + questions));
    EXPECT_TRUE(sent.ends_with(text_main_menu(c.charset) + text_closing_lines));
    EXPECT_TRUE(has_line(node.console_lines(), std::string("No RIPscrip: pictures as ") +
                                                   form_words[static_cast<int>(c.form)] + ", text in " +
                                                   charset_words[static_cast<int>(c.charset)] + "."));
    // The questions go out when the RIPscrip window has closed, two seconds in; with a whole answer
    // the door goes on at once; without one it asks again at half a second and goes on at one.
    const std::vector<double>& at = node.fake.world.sent_at;
    // Guards the reads of at[1] to at[3]. at[0] is the RIPscrip query and at[1] the questions. For
    // a silent terminal the times run 2.0, 2.5 for the repeated questions and 3.0 for what
    // follows; for foot's answer the next send after 2.0 comes at 2.05.
    ASSERT_GE(at.size(), 4u);
    EXPECT_NEAR(at[1], 2.0, 0.01);
    // The same test for a c that asked() uses. The garbage row has no c, so it is timed like
    // silence even though bytes did arrive.
    bool whole_answer = c.answer.find('c') != std::string::npos;
    EXPECT_NEAR(at[2] - at[1], whole_answer ? 0.05 : 0.5, 0.01);
    if (!whole_answer) {
      EXPECT_EQ(sent.substr(0, fake::query.size() + 2 * questions.size()), fake::query + questions + questions);
      EXPECT_NEAR(at[3] - at[1], 1.0, 0.01);
    }
  }
}

// Covers the search on its own, without a session. An answer lacking its final c gives nothing,
// and noise on either side is left out of the result. A start that breaks off is given up and the
// search goes on: in "\033[?6x2c\033[0c" the x spoils the first sequence, so the second is the one
// found.
TEST(DeviceAttributes, AnAnswerIsFoundWholeOrNotAtAll) {
  struct Case {
    std::string received;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"\033[?62;4", std::nullopt},
      {"\033[?62;4;22c", "\033[?62;4;22c"},
      {"ab\033[?1;2cxyz", "\033[?1;2c"},
      {"\033[!\033[?1;2c", "\033[?1;2c"},
      {"\033[?6x2c\033[0c", "\033[0c"},
      {"\033\033[=67;84;101;114;109;1;324c", "\033[=67;84;101;114;109;1;324c"},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> found = attributes_answer(c.received);
    // The found view is turned into a string so that both sides are optionals of the same type,
    // and a missing answer compares equal only to nullopt.
    EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, c.answer)
        << caller::escape_bytes(c.received);
  }
}

// The terminal always gives foot's answer, which by itself would mean sixel and UTF-8, so the
// first two rows show one setting overriding it while the other still follows the answer. The
// questions are dropped only when form, character set and window are all set: the third and fifth
// rows differ in window_set alone, and only the fifth does not ask.
TEST(DeviceAttributes, SettingsForceTheFormAndTheCharacterSet) {
  struct Case {
    PictureChoice form;
    CharsetChoice charset;
    bool window_set;
    const char* console_line;
    bool asks;
  };
  const Case cases[] = {
      {PictureChoice::blocks, CharsetChoice::automatic, false, "No RIPscrip: pictures as ANSI block art, text in UTF-8.", true},
      {PictureChoice::automatic, CharsetChoice::cp437, true, "No RIPscrip: pictures as sixel graphics, text in CP437.", true},
      {PictureChoice::sixel, CharsetChoice::utf8, false, "No RIPscrip: pictures as sixel graphics, text in UTF-8.", true},
      {PictureChoice::kitty, CharsetChoice::utf8, false, "No RIPscrip: pictures as kitty's graphics, text in UTF-8.", true},
      {PictureChoice::sixel, CharsetChoice::utf8, true, "No RIPscrip: pictures as sixel graphics, text in UTF-8.", false},
  };
  for (const Case& c : cases) {
    DoorNode node = plain_node("\033[?62;4;22c");
    node.fake.platform.pictures.form = c.form;
    node.fake.platform.pictures.charset = c.charset;
    node.fake.platform.pictures.window_set = c.window_set;
    node.on("): \033[0m", "Q", 0.5);
    node.run();
    SCOPED_TRACE(c.console_line);
    EXPECT_TRUE(has_line(node.console_lines(), c.console_line));
    // Searches the whole stream, so for the last row it also proves that the query is not sent at
    // some later point in the session.
    EXPECT_EQ(node.sent().find(attributes_query) != std::string::npos, c.asks);
    // Unasked, the terminal gets a lone ESC and an SGR 0 to swallow in place of the questions, ahead of the main menu.
    EXPECT_TRUE(node.sent().starts_with(fake::query + (c.asks ? questions : "\033\033[0m") + text_opening()));
  }
}

// The answers include near misses: the right word in lower case, and the right word after a CR LF.
// Both are refused just like silence or a device attributes answer.
TEST(WithoutRip, RefusedByteForByteForEveryAnswerThatIsNotRipscripWhenTheSettingIsOff) {
  const std::string answers[] = {"",         "ripscrip015400",  "\r\nRIPSCRIP015400", "\033[?62;4;22c",
                                 "\033[?1;2c", "\033[=67;84;101;114;109;1;324c", "hello"};
  for (const std::string& answer : answers) {
    SCOPED_TRACE(caller::escape_bytes(answer));
    // plain_node gets no answer here because its argument replies to the device attributes query,
    // which a refused caller is never sent. The answers under test go to the RIPscrip query,
    // through answers_query.
    DoorNode node = plain_node("", WithoutRip::refuse);
    if (!answer.empty()) node.answers_query(answer);
    EXPECT_EQ(node.run(), 0);
    EXPECT_EQ(node.sent(), fake::query + refusal + fake::closing_lines);
    EXPECT_TRUE(has_line(node.console_lines(), "User does not have RIP capability."));
  }
}

// An unknown value counts as refuse, not as pictures, and the console line repeats the value so
// that the sysop can see what was wrong.
TEST(WithoutRip, ABadSettingIsNamedOnTheConsoleAndTheCallerRefused) {
  DoorNode node;
  // Replaces the whole settings structure with what the reading function makes of a made-up
  // environment, so the parsing is tested together with the session.
  node.fake.platform.pictures =
      picture_settings_from([](const char* name) { return std::string(name) == "TAVOLEN_WITHOUT_RIP" ? "yes" : ""; });
  EXPECT_EQ(node.run(), 0);
  EXPECT_EQ(node.sent(), fake::query + refusal + fake::closing_lines);
  EXPECT_TRUE(has_line(node.console_lines(),
                       "TAVOLEN_WITHOUT_RIP=yes is not \"refuse\" or \"pictures\": callers without RIPscrip are refused."));
}

// The first node keeps the default settings and gives the bytes to compare with. Both settings are
// then run over the same tour, since neither may affect a caller who does answer the RIPscrip
// query.
TEST(WithoutRip, ARipscripCallerGetsTodaysBytesWhateverTheSetting) {
  DoorNode today;
  today.tours_every_screen();
  today.run();
  for (WithoutRip setting : {WithoutRip::pictures, WithoutRip::refuse}) {
    DoorNode node;
    node.fake.platform.pictures.without_rip = setting;
    node.tours_every_screen();
    EXPECT_EQ(node.run(), 0);
    EXPECT_EQ(node.sent(), today.sent());
    EXPECT_EQ(node.console_lines(), today.console_lines());
  }
}

// The terminal stands ready with a good answer, yet nothing at all is sent, not even the RIPscrip
// query: the COM0: line in the drop file ends the session before any question. The last check
// makes sure that no picture form was announced either.
TEST(WithoutRip, ALocalLogOnIsRefusedAsToday) {
  DoorNode node = plain_node("\033[?62;4;22c");
  node.drop_lines[1] = "COM0:";
  EXPECT_EQ(node.run(), 0);
  EXPECT_EQ(node.sent(), "");
  EXPECT_TRUE(has_line(node.console_lines(), "Locally. Returning to BBS."));
  EXPECT_FALSE(std::any_of(node.console_lines().begin(), node.console_lines().end(),
                           [](const std::string& line) { return line.starts_with("No RIPscrip"); }));
}

// Builds the full expected stream from the door's own screen functions, so it checks the order of
// the screens and what is sent between them. The wording and layout of those screens are checked
// in the TextScreens tests.
TEST(TextSession, AWholeTourByteForByte) {
  const TerminalCase cases[] = {
      {"foot", "\033[?62;4;22c", PictureForm::sixel, TextCharset::utf8},
      {"no answer", "", PictureForm::blocks, TextCharset::cp437},
      {"VT100", "\033[?1;0c", PictureForm::blocks, TextCharset::utf8},
      {"SyncTERM", "\033[=67;84;101;114;109;1;324c", PictureForm::sixel, TextCharset::cp437},
  };
  const ScreenList screens = DoorNode::screens_as_shown();
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.terminal);
    const std::string opening = text_opening();
    const std::string menu = opening + text_main_menu(c.charset);
    const std::string chooser = opening + text_chooser(screens, c.charset);
    const std::string prompt = text_enter_prompt(c.charset);
    DoorNode node = plain_node(c.answer);
    // The menu, the chooser and the prompt are each waited for more than once with different keys,
    // so the order of these calls is the order of the tour: S, a, Enter, X, R, Enter, Q.
    node.on(menu, "S");
    // Lower case on purpose; other tests pick the same screen with a capital A.
    node.on(chooser, "a");
    node.on(prompt, "\r");
    node.on(chooser, "X");
    node.on(menu, "R");
    node.on(prompt, "\r");
    node.on(menu, "Q");
    EXPECT_EQ(node.run(), 0);
    // The prompt follows the picture's bytes directly, while after the credits a CR LF comes
    // between.
    const std::string harbour =
        opening + picture_of(*node.fake.files.find("HARBOUR.RIP"), c.form, c.charset) + prompt;
    const std::string credits = opening + text_credits(c.charset) + "\r\n" + prompt;
    // The lone opening between the second chooser and the menu is sent on leaving the chooser with
    // X. The menu then starts with an opening of its own, so two stand in a row there.
    EXPECT_EQ(node.sent(), fake::query + asked(c.answer) + menu + chooser + harbour + chooser + opening + menu +
                               credits + menu + text_closing_lines);
    EXPECT_EQ(node.error_log(), "");
    // The console lines of the RIPscrip tour, as many times each.
    const std::pair<const char*, long> console_counts[] = {
        {"Displaying Main Menu to caller. Waiting for command.", 3},
        {"Displaying Screen Choices To Caller. Waiting for command.", 2},
        {"User Selected Screen HARBOUR.RIP", 1},
        {"Caller Reading about the authors.", 1}};
    // The menu is shown three times: at the start, after the chooser and after the credits. The
    // chooser is shown twice, before and after the picture.
    for (const auto& [line, count] : console_counts) {
      EXPECT_EQ(std::count(node.console_lines().begin(), node.console_lines().end(), line), count) << line;
    }
  }
}

TEST(TextSession, TheSysopKeysTheWarningAndTheTimeoutAreTheRipscripSessions) {
  const std::string menu = text_opening() + text_main_menu(TextCharset::cp437);
  const std::string warning =
      "\r\n  \033[1;37mYou have another minute to execute a command, or\r\n  you will be returned to the BBS!\r\n";
  {
    DoorNode node = plain_node("");
    // The reaction sends no bytes from the caller. Half a second after the menu it presses the
    // sysop's key number 1 instead.
    node.fake.world.reactions.push_back({menu, "", 0.5, KeyPress{1, ""}, false, 0});
    EXPECT_EQ(node.run(), 0);
    EXPECT_EQ(node.sent(), fake::query + asked("") + menu + "\r\n\r\n The Sysop is returning you to the BBS\r\n" +
                               text_closing_lines);
  }
  {
    // F2 at the chooser gives the bytes of the caller's own Quit; F3 there hangs up without a word.
    const std::string chooser = text_opening() + text_chooser(DoorNode::screens_as_shown(), TextCharset::cp437);
    // The two keys share one path up to the chooser and differ only at the end: 2 gives the
    // closing lines and leaves DTR alone, 3 sends nothing more and drops DTR once.
    for (int key : {2, 3}) {
      DoorNode node = plain_node("");
      node.on(menu, "S");
      node.fake.world.reactions.push_back({chooser, "", 0.5, KeyPress{key, ""}, false, 0});
      EXPECT_EQ(node.run(), 0);
      EXPECT_EQ(node.sent(), fake::query + asked("") + menu + chooser + (key == 2 ? text_closing_lines : ""));
      EXPECT_EQ(node.fake.world.dtr_drops, key == 3 ? 1 : 0);
    }
  }
  {
    // No reaction is set, so the caller never presses a key. The warning has to appear once after
    // the menu, and the closing lines follow when the further minute has passed too.
    DoorNode node = plain_node("");
    EXPECT_EQ(node.run(), 0);
    EXPECT_EQ(node.sent(), fake::query + asked("") + menu + warning + text_closing_lines);
    EXPECT_TRUE(has_line(node.console_lines(), "Caller Inactivity Timeout!"));
  }
}

TEST(TextSession, ACarrierLostInThePictureEndsTheSessionThere) {
  const std::string menu = text_opening() + text_main_menu(TextCharset::utf8);
  const std::string chooser = text_opening() + text_chooser(DoorNode::screens_as_shown(), TextCharset::utf8);
  DoorNode node = plain_node("\033[?62;4;22c");
  node.on(menu, "S");
  node.on(chooser, "A");
  // Everything sent ahead of the picture, down to the opening that clears the way for it. Its
  // length has to be exact, because the hang-up below is counted in bytes from the start of the
  // session.
  const std::string before = fake::query + questions + menu + chooser + text_opening();
  const std::string picture = picture_of(*node.fake.files.find("HARBOUR.RIP"), PictureForm::sixel, TextCharset::utf8);
  // The same halved size is used in the expected stream, so a picture with an odd number of bytes
  // is rounded down in both places and the cut still agrees.
  node.fake.world.hang_up_after_bytes = static_cast<long>(before.size() + picture.size() / 2);
  EXPECT_EQ(node.run(), 0);
  // Equality also shows that neither the prompt nor the closing lines are sent once the carrier
  // has gone.
  EXPECT_EQ(node.sent(), before + picture.substr(0, picture.size() / 2));
  EXPECT_TRUE(has_line(node.console_lines(), " Carrier Lost, Returning To BBS."));
}

// D names a screen that has no file. Picking it sends an opening and then the chooser again, with
// no prompt to answer and no error text. The two openings at the end of the expected run are the
// one for leaving with X and the menu's own.
TEST(TextSession, AMissingScreenBringsTheChooserBackAndNothingElse) {
  const ScreenList screens = DoorNode::screens_as_shown();
  const std::string chooser = text_opening() + text_chooser(screens, TextCharset::cp437);
  DoorNode node = plain_node("");
  node.on("): \033[0m", "S");
  node.on(chooser, "D");
  node.on(chooser, "X");
  // Longer than the first trigger so that it can match only the menu, whose list of keys ends in
  // R, and not the chooser, whose list ends in X.
  node.on("R\033[0;1;37m): \033[0m", "Q");
  node.run();
  EXPECT_NE(node.sent().find(chooser + text_opening() + chooser + text_opening() + text_opening()), std::string::npos);
}

// What a terminal of 80 by 24 cells shows of a text screen sent after its opening.
std::vector<std::string> shown(const std::string& screen, TextCharset charset, bool& scrolled) {
  // Rows come first, then columns.
  e2e::VirtualTerminal terminal(24, 80);
  std::string bytes = text_opening() + screen;
  // The virtual terminal is fed UTF-8, so CP437 bytes are converted beforehand. That lets one set
  // of expected rows serve both character sets.
  terminal.follow(charset == TextCharset::utf8 ? bytes : in_charset(bytes, TextCharset::utf8));
  // A screen that is too tall would still leave 24 plausible rows behind, so the lines pushed off
  // the top are reported separately.
  scrolled = !terminal.scrolled_off_.empty();
  return terminal.screen();
}

// The rows are counted from 0 and come back without trailing blanks. Everything is checked as the
// caller would see it, after colours and cursor moves have been carried out.
TEST(TextScreens, FitEightyByTwentyFourWithTheirKeysAndLabels) {
  ScreenList screens = DoorNode::screens_as_shown();
  // The list counts from 1 for the letter A, so entries 5, 6 and 7 are E, F and G. They try the
  // three hard cases: a text cut to 30 characters and two dots, control bytes that must turn into
  // question marks instead of reaching the terminal, and a CP437 byte, 82 hex, that has to arrive
  // as é.
  screens[5].description = "A very long description that goes on past the column";
  screens[6].description = "Esc\033[2J, bell\a and \x7F shown";
  screens[7].description = "Caf\x82 au lait";
  for (TextCharset charset : {TextCharset::cp437, TextCharset::utf8}) {
    bool scrolled = false;
    std::vector<std::string> menu = shown(text_main_menu(charset), charset, scrolled);
    EXPECT_FALSE(scrolled);
    EXPECT_EQ(menu[0], "");
    // The bar is joined in a loop because ═ takes three bytes in UTF-8, so a string of 74 repeated
    // chars cannot hold it. Two blanks, two corners and 74 bars come to 78 columns.
    EXPECT_EQ(menu[1], "  ╔" + [] { std::string s; for (int i = 0; i < 74; ++i) s += "═"; return s; }() + "╗");
    EXPECT_NE(menu[2].find("T h e   K o r v e n d a"), std::string::npos);
    EXPECT_NE(menu[8].find("[S]  Show Me Some RIP!"), std::string::npos);
    EXPECT_NE(menu[10].find("[Q]  Quit Back To The BBS!"), std::string::npos);
    EXPECT_NE(menu[12].find("[R]  RIP By Vorn!"), std::string::npos);
    EXPECT_EQ(menu[18], "    Your choice (S, Q or R):");

    std::vector<std::string> chooser = shown(text_chooser(screens, charset), charset, scrolled);
    EXPECT_FALSE(scrolled);
    // The chooser has two columns of ten, A to J beside K to T, in rows 3 to 12.
    EXPECT_EQ(chooser[3], "║ (A) The harbour at dusk              │ (K) Screen number 11                  ║");
    EXPECT_EQ(chooser[7], "║ (E) A very long description that g.. │ (O) Screen number 15                  ║");
    EXPECT_EQ(chooser[8], "║ (F) Esc?[2J, bell? and ? shown       │ (P) Screen number 16                  ║");
    EXPECT_EQ(chooser[9], "║ (G) Café au lait                     │ (Q) Screen number 17                  ║");
    EXPECT_EQ(chooser[12], "║ (J) Screen number 10                 │ (T) Screen number 20                  ║");
    EXPECT_NE(chooser[14].find("(X) Exit Back To The BBS"), std::string::npos);
    EXPECT_EQ(chooser[17], "  Your choice (A to T, or X):");

    // The credits are shown together with their line end and prompt, since they share one screen
    // with it. The prompt lands in row 23, the last one, so a single further line would scroll.
    std::vector<std::string> credits = shown(text_credits(charset) + "\r\n" + text_enter_prompt(charset), charset,
                                             scrolled);
    EXPECT_FALSE(scrolled);
    EXPECT_NE(credits[1].find("RIP By Vorn!"), std::string::npos);
    EXPECT_EQ(credits[4], "║  Every screen of The Korvenda was drawn by Vorn, a RIPscrip artist from      ║");
    EXPECT_NE(credits[13].find("See more of Vorn's work in this gallery: pick Show Me Some RIP!"), std::string::npos);
    EXPECT_EQ(credits[23], " -=< Enter >=-");
  }
}

TEST(TextScreens, TheCharacterSetsDifferOnlyInTheBytesAbove127) {
  const ScreenList screens = DoorNode::screens_as_shown();
  const std::string pc[] = {text_main_menu(TextCharset::cp437), text_chooser(screens, TextCharset::cp437),
                            text_credits(TextCharset::cp437)};
  const std::string utf8[] = {text_main_menu(TextCharset::utf8), text_chooser(screens, TextCharset::utf8),
                              text_credits(TextCharset::utf8)};
  // Takes the corner ╔ as the sample: it is the one byte C9 in CP437 and the bytes E2 95 94 in
  // UTF-8. Finding C9 in the UTF-8 text would mean that a character was left unconverted.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(pc[i].find('\xC9'), std::string::npos);
    EXPECT_EQ(utf8[i].find('\xC9'), std::string::npos);
    EXPECT_NE(utf8[i].find("╔"), std::string::npos);
    // Colours have to be reset at the end so that what follows starts plain. The second form
    // allows a cursor move to row 23, column 1, after the reset.
    EXPECT_TRUE(pc[i].ends_with("\033[0m") || pc[i].ends_with("\033[0m\033[23;1H"));
  }
}

// The canvas a whole file draws when its lines are run at once, as the viewer draws it.
rip::Canvas drawn_at_once(const std::string& bytes) {
  rip::Canvas canvas(test_fonts());
  canvas.run_lines(rip::screen_lines(bytes));
  return canvas;
}

// The canvas the door draws when the file's pieces come `piece` bytes at a time.
rip::Canvas drawn_in_pieces(const std::string& bytes, std::size_t piece) {
  rip::Canvas canvas(test_fonts());
  TextFileReader reader(bytes, LineEnds::cr);
  // The callback given last does nothing here, as only the finished canvas matters.
  draw_screen_file(canvas, reader, piece, [] {});
  return canvas;
}

// The file is read in pieces, so a command, a CR LF pair or a backslash and its line end may be
// split between two of them. The drawing must not depend on where the splits fall. The second
// fixture also leaves its last line without a line end.
TEST(ScreenPicture, PiecesDrawWhatTheWholeFileDraws) {
  const std::string fixtures[] = {
      "!|c0F|L00001010\r\n!|c04|R10102020\r\n|#|#|#\r\n",
      "!|c0E|L0000\\\r\n1010\r\n!|c02|R20203030",     // a command continued on the next line
      "!|c0C|L00002020\n!|c0B|R0A0A3030\n",         // lines ended by LF alone
      "!|c0D|R00001010\r\n!|c09|L\x1a!|c0F|R2020",  // Ctrl-Z ends the file
  };
  for (const std::string& bytes : fixtures) {
    // Pieces of 1 split at every possible place, 7 makes the splits fall inside commands, and
    // 65536 takes each fixture in one go.
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(65536)}) {
      EXPECT_EQ(drawn_in_pieces(bytes, piece).pixels(), drawn_at_once(bytes).pixels())
          << caller::escape_bytes(bytes) << " in pieces of " << piece;
    }
  }
}

// The long line has 15 bytes of commands and the bound plus 10 of filler, so it is 25 bytes over.
// The part beyond the bound must be dropped up to the line end, without the rest being taken for a
// new line.
TEST(ScreenPicture, ALineBeyondTheBoundIsCutAndTheNextLineStillDraws) {
  const std::string command = "!|c0F|R10102020";
  const std::string filler(rip::kLongestDrawnLine + 10, 'x');
  const std::string bytes = "!|c04|L00001010" + filler + "\r\n" + command + "\r\n";
  rip::Canvas expected(test_fonts());
  // The commands before the filler are 15 bytes long, so with the bound less 15 of filler this
  // line is exactly as long as the bound.
  expected.run("!|c04|L00001010" + filler.substr(0, rip::kLongestDrawnLine - 15));
  expected.run(command);
  EXPECT_EQ(drawn_in_pieces(bytes, 65536).pixels(), expected.pixels());
  // RIPscrip numbers are in base 36, so 10 is 36, or 24 hex, and the rectangle's corner is at 36,
  // 36. The line drawn first ends on that same corner, so the point one to the right is read,
  // which only the rectangle colours.
  EXPECT_NE(drawn_in_pieces(bytes, 65536).pixel(0x24 + 1, 0x24), 0);  // the rectangle's top edge
}

TEST(ScreenPicture, ALineBeyondTheBoundThatContinuesTakesTheNextLineAsTheViewerDoes) {
  // An odd run of backslashes carries the cut line on into the next one, as a terminal reads it, and
  // swallows that line's command in the door's picture as in the viewer's.
  const std::string bytes = "!|c04|L00001010" + std::string(rip::kLongestDrawnLine + 11, '\\') + "\r\n!|c0F|R10102020\r\n";
  const rip::Canvas door = drawn_in_pieces(bytes, 65536);
  rip::Canvas viewer(test_fonts());
  // The viewer gets the untouched bytes and finds the line ends itself, so the bound and the
  // continuation are compared between two separate ways of reading.
  viewer.draw_screen(bytes);
  EXPECT_EQ(door.pixels(), viewer.pixels());
  // Equal canvases alone would also pass if both drew the rectangle, so the point on its top edge
  // is checked to be still background.
  EXPECT_EQ(door.pixel(0x24 + 1, 0x24), 0);  // no rectangle
}

TEST(ScreenPicture, RealBoardScreensDrawAsTheViewerDrawsThem) {
  std::filesystem::path folder = TAVOLEN_SHARED_DIR "/rips";
  // The samples are optional, so a checkout without the folder skips this test instead of failing
  // it.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no sample screens beside the project";
  for (const char* name : {"DRAGON01.RIP", "CITY.RIP", "BD-GHETO.RIP", "PZ-RAZOR.RIP"}) {
    // Opened as binary so that CR LF pairs and a Ctrl-Z reach the reader unchanged on every
    // platform.
    std::ifstream in(folder / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(drawn_in_pieces(bytes.str(), 4096).pixels(), drawn_at_once(bytes.str()).pixels()) << name;
  }
}

// The simulated caller keeps its own copies of the screens' endings and of the terminals' answers.
// This test ties them to the door's functions, so a changed screen fails here and not as a
// simulated caller that waits for a mark that never comes.
TEST(SimulatedCaller, KnowsTheTextScreensAndItsAnswersMeanWhatTheyClaim) {
  namespace marks = caller::marks;
  const ScreenList screens = DoorNode::screens_as_shown();
  for (TextCharset charset : {TextCharset::cp437, TextCharset::utf8}) {
    EXPECT_TRUE(text_main_menu(charset).ends_with(marks::text_menu_end));
    EXPECT_TRUE(text_chooser(screens, charset).ends_with(marks::text_chooser_end));
    EXPECT_TRUE(text_credits(charset).ends_with(marks::text_credits_end));
    EXPECT_EQ(text_enter_prompt(charset), marks::text_enter_prompt);
  }
  EXPECT_EQ(text_opening(), marks::text_opening);
  EXPECT_EQ(attributes_query, marks::attributes_query);
  EXPECT_EQ(text_closing_lines, marks::text_closing_lines);
  struct Case {
    const char* name;
    PictureForm form;
    TextCharset charset;
  };
  const Case cases[] = {{"vt340", PictureForm::sixel, TextCharset::utf8},
                        {"xterm", PictureForm::blocks, TextCharset::utf8},
                        {"foot", PictureForm::sixel, TextCharset::utf8},
                        {"syncterm", PictureForm::sixel, TextCharset::cp437},
                        {"vt100", PictureForm::blocks, TextCharset::utf8},
                        {"none", PictureForm::blocks, TextCharset::cp437}};
  for (const Case& c : cases) {
    auto answer = std::find_if(std::begin(caller::attributes_answers), std::end(caller::attributes_answers),
                               [&](const caller::AttributesAnswer& a) { return a.name == c.name; });
    // Stops before the answer is read, since a name missing from the caller's table would leave
    // the pointer at the table's end.
    ASSERT_NE(answer, std::end(caller::attributes_answers)) << c.name;
    // The stored bytes go through the search first and the choice second, so an answer that cannot
    // be found whole would show up as block art in CP437.
    TerminalPictures pictures = pictures_for_answer(attributes_answer(answer->bytes));
    EXPECT_EQ(pictures.form, c.form) << c.name;
    EXPECT_EQ(pictures.charset, c.charset) << c.name;
  }
}

// Runs a session and has the simulated caller's reader split the sent bytes back into screens. The
// D picked on the way has no file, so it shows as two choosers in a row with no picture between
// them.
TEST(SimulatedCaller, ReadsATextSessionIntoItsScreensAndLabels) {
  DoorNode node = plain_node("\033[?62;4;22c");
  const std::string menu = text_opening() + text_main_menu(TextCharset::utf8);
  const std::string chooser = text_opening() + text_chooser(DoorNode::screens_as_shown(), TextCharset::utf8);
  node.on(menu, "S");
  node.on(chooser, "A");
  node.on(text_enter_prompt(TextCharset::utf8), "\r");
  node.on(chooser, "D");
  node.on(chooser, "X");
  node.on(menu, "R");
  node.on(text_enter_prompt(TextCharset::utf8), "\r");
  node.on(menu, "Q");
  node.run();
  using K = caller::SeenKind;
  std::vector<K> kinds;
  std::vector<caller::Seen> seen = caller::find_screens(node.sent(), {});
  for (const caller::Seen& item : seen) kinds.push_back(item.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::main_menu, K::chooser, K::picture, K::chooser, K::chooser, K::main_menu,
                                   K::credits, K::main_menu, K::closing}));
  // Has to hold before the entries are read by number below.
  ASSERT_EQ(seen.size(), 9u);
  Lines labels = seen[1].labels;
  // Twenty screens, A to T, and the X entry.
  ASSERT_EQ(labels.size(), 21u);
  EXPECT_EQ(labels[0], "(A) The harbour at dusk");
  EXPECT_EQ(labels[1], "(B) No Screen Here Yet");
  EXPECT_EQ(labels[19], "(T) Screen number 20");
  EXPECT_EQ(labels[20], "(X) Exit Back To The BBS");
  EXPECT_EQ(seen[4].labels, labels);
  const std::string picture = picture_of(*node.fake.files.find("HARBOUR.RIP"), PictureForm::sixel, TextCharset::utf8);
  // begin and end are offsets into the sent bytes, with end just past the last one. The match
  // shows that the opening before the picture and the prompt after it are not counted as part of
  // it.
  EXPECT_EQ(node.sent().substr(seen[2].begin, seen[2].end - seen[2].begin), picture);
}

}  // namespace
}  // namespace tavolen
