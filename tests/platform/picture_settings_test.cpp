// The settings for callers without RIPscrip, as the environment gives them.
#include <gtest/gtest.h>

#include <map>

#include "platform/picture_settings.h"

namespace tavolen {
namespace {

PictureSettings settings_for(const std::map<std::string, std::string>& environment) {
  return picture_settings_from([&](const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  });
}

TEST(PictureSettings, ValuesAndWhatStandsForAWordThatIsNoneOfThem) {
  struct Case {
    std::map<std::string, std::string> environment;
    WithoutRip without_rip;
    PictureChoice form;
    CharsetChoice charset;
    std::vector<std::string> refusals;
  };
  const Case cases[] = {
      {{}, WithoutRip::refuse, PictureChoice::automatic, CharsetChoice::automatic, {}},
      {{{"TAVOLEN_WITHOUT_RIP", ""}}, WithoutRip::refuse, PictureChoice::automatic, CharsetChoice::automatic, {}},
      {{{"TAVOLEN_WITHOUT_RIP", "refuse"}}, WithoutRip::refuse, PictureChoice::automatic,
       CharsetChoice::automatic, {}},
      {{{"TAVOLEN_WITHOUT_RIP", "pictures"}, {"TAVOLEN_PICTURES", "sixel"}, {"TAVOLEN_CHARSET", "utf8"}},
       WithoutRip::pictures, PictureChoice::sixel, CharsetChoice::utf8, {}},
      {{{"TAVOLEN_PICTURES", "blocks"}, {"TAVOLEN_CHARSET", "cp437"}}, WithoutRip::refuse,
       PictureChoice::blocks, CharsetChoice::cp437, {}},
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
       {"TAVOLEN_PICTURES=png is not \"auto\", \"sixel\" or \"blocks\": the terminal's answer chooses the "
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

}  // namespace
}  // namespace tavolen
