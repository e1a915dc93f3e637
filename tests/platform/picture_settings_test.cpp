// The settings for callers without RIPscrip, as the environment gives them.
#include <gtest/gtest.h>

#include <map>

#include "platform/picture_settings.h"

namespace tavolen {
namespace {

// Tests how environment words become PictureSettings, with a map standing in for the real
// environment so that nothing has to be set in the process. Each test walks a table: a row's
// variables go through settings_for into picture_settings_from, and the resulting fields and
// refusal messages are compared with the row.
PictureSettings settings_for(const std::map<std::string, std::string>& environment) {
  return picture_settings_from([&](const char* name) {
    auto found = environment.find(name);
    // An absent variable reads as an empty string, so the parser cannot tell unset from set to
    // nothing; the first two rows of the next test expect the same result for both.
    return found == environment.end() ? std::string() : found->second;
  });
}

TEST(PictureSettings, ValuesAndWhatStandsForAWordThatIsNoneOfThem) {
  struct Case {
    std::map<std::string, std::string> environment;
    WithoutRip without_rip;
    PictureChoice form;
    CharsetChoice charset;
    // Compared as a whole list, so the wording, the number and the order of messages all count:
    // with both words bad, the one about pictures comes before the one about the character set.
    std::vector<std::string> refusals;
  };
  // Words are matched with their case: "Pictures" is refused and leaves WithoutRip::refuse. One
  // bad word does not undo a good one, as "pictures" still holds beside "png" and "latin1".
  const Case cases[] = {
      {{}, WithoutRip::refuse, PictureChoice::automatic, CharsetChoice::automatic, {}},
      {{{"TAVOLEN_WITHOUT_RIP", ""}}, WithoutRip::refuse, PictureChoice::automatic, CharsetChoice::automatic, {}},
      {{{"TAVOLEN_WITHOUT_RIP", "refuse"}}, WithoutRip::refuse, PictureChoice::automatic,
       CharsetChoice::automatic, {}},
      {{{"TAVOLEN_WITHOUT_RIP", "pictures"}, {"TAVOLEN_PICTURES", "sixel"}, {"TAVOLEN_CHARSET", "utf8"}},
       WithoutRip::pictures, PictureChoice::sixel, CharsetChoice::utf8, {}},
      {{{"TAVOLEN_PICTURES", "blocks"}, {"TAVOLEN_CHARSET", "cp437"}}, WithoutRip::refuse,
       PictureChoice::blocks, CharsetChoice::cp437, {}},
      {{{"TAVOLEN_PICTURES", "kitty"}}, WithoutRip::refuse, PictureChoice::kitty, CharsetChoice::automatic, {}},
      {{{"TAVOLEN_PICTURES", "auto"}, {"TAVOLEN_CHARSET", "auto"}}, WithoutRip::refuse,
       PictureChoice::automatic, CharsetChoice::automatic, {}},
      {{{"TAVOLEN_WITHOUT_RIP", "Pictures"}},
       WithoutRip::refuse,
       PictureChoice::automatic,
       CharsetChoice::automatic,
       {"TAVOLEN_WITHOUT_RIP=Pictures is not \"refuse\" or \"pictures\": callers without RIPscrip are refused."}},
      {{{"TAVOLEN_WITHOUT_RIP", "pictures"}, {"TAVOLEN_PICTURES", "png"}, {"TAVOLEN_CHARSET", "latin1"}},
       WithoutRip::pictures,
       PictureChoice::automatic,
       CharsetChoice::automatic,
       {"TAVOLEN_PICTURES=png is not \"auto\", \"sixel\", \"blocks\" or \"kitty\": the terminal's answer chooses the "
        "pictures.",
        "TAVOLEN_CHARSET=latin1 is not \"auto\", \"cp437\" or \"utf8\": the terminal's answer chooses the "
        "character set."}},
  };
  for (const Case& c : cases) {
    PictureSettings settings = settings_for(c.environment);
    EXPECT_EQ(settings.without_rip, c.without_rip);
    EXPECT_EQ(settings.form, c.form);
    EXPECT_EQ(settings.charset, c.charset);
    EXPECT_EQ(settings.refusals, c.refusals);
  }
}

TEST(PictureSettings, TheWindowForTerminalsThatDoNotTellTheirs) {
  struct Case {
    const char* value;
    bool set;
    // In the order columns, rows, cell width, cell height; "80x25" names no cell size and gets 6
    // by 13.
    WindowSetting window;
    std::vector<std::string> refusals;
  };
  const std::string refused = " is not COLUMNSxROWS or COLUMNSxROWS,WIDTHxHEIGHT (cells of WIDTH by HEIGHT pixels): "
                              "a terminal that does not tell its size is taken as 80x24,6x13.";
  // The rows sit on the limits: 20x3 with 1x1 cells passes, while 19 columns, 2 rows, a cell width
  // of 0 or a cell height of 101 are refused. The whole text must fit the form, so a trailing
  // comma or space fails, as does a number too big for a 32-bit int.
  const Case cases[] = {
      {"", false, {}, {}},
      {"80x25", true, {80, 25, 6, 13}, {}},
      {"132x50,10x20", true, {132, 50, 10, 20}, {}},
      {"20x3,1x1", true, {20, 3, 1, 1}, {}},
      {"1000x1000,100x100", true, {1000, 1000, 100, 100}, {}},
      {"80X24", false, {}, {std::string("TAVOLEN_WINDOW=80X24") + refused}},
      {"19x24", false, {}, {std::string("TAVOLEN_WINDOW=19x24") + refused}},
      {"80x2", false, {}, {std::string("TAVOLEN_WINDOW=80x2") + refused}},
      {"80x24,0x13", false, {}, {std::string("TAVOLEN_WINDOW=80x24,0x13") + refused}},
      {"80x24,6x101", false, {}, {std::string("TAVOLEN_WINDOW=80x24,6x101") + refused}},
      {"80x24,", false, {}, {std::string("TAVOLEN_WINDOW=80x24,") + refused}},
      {"80x24 ", false, {}, {std::string("TAVOLEN_WINDOW=80x24 ") + refused}},
      {"640x480px", false, {}, {std::string("TAVOLEN_WINDOW=640x480px") + refused}},
      {"99999999999x24", false, {}, {std::string("TAVOLEN_WINDOW=99999999999x24") + refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Blocks is not the automatic default, so a refused window that reset the other settings would
    // show.
    PictureSettings settings = settings_for({{"TAVOLEN_WINDOW", c.value}, {"TAVOLEN_PICTURES", "blocks"}});
    EXPECT_EQ(settings.window_set, c.set);
    EXPECT_EQ(settings.window, c.window);
    EXPECT_EQ(settings.refusals, c.refusals);
    EXPECT_EQ(settings.form, PictureChoice::blocks) << "a bad window leaves the other settings as set";
  }
}

}  // namespace
}  // namespace tavolen
