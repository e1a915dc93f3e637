// The disk's font files: where the settings put them, read through the one reader of the environment.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "fake_environment.h"
#include "pictures/fonts.h"
#include "platform/font_files.h"
#include "temp_dir.h"

namespace tavolen {
namespace {

// Each row pairs settings with the two places they must give. The rows that set one variable also
// show that the other place stays at its default, so the two settings do not affect each other.
TEST(DiskFontFiles, TakesTheFontsPlacesFromTheSettingsElseDebians) {
  struct Case {
    std::map<std::string, std::string> settings;
    std::string console;
    std::string hershey;
  };
  const Case cases[] = {
      {{}, kDefaultConsoleFont, kDefaultHersheyDir},
      {{{"TAVOLEN_CONSOLE_FONT", "/srv/fonts/pc.psf"}}, "/srv/fonts/pc.psf", kDefaultHersheyDir},
      {{{"TAVOLEN_HERSHEY_DIR", "/srv/hershey"}}, kDefaultConsoleFont, "/srv/hershey"},
      {{{"TAVOLEN_CONSOLE_FONT", "a.psf.gz"}, {"TAVOLEN_HERSHEY_DIR", "strokes"}}, "a.psf.gz", "strokes"},
      // A setting left empty is no place: the fonts stay at Debian's.
      {{{"TAVOLEN_CONSOLE_FONT", ""}, {"TAVOLEN_HERSHEY_DIR", ""}}, kDefaultConsoleFont, kDefaultHersheyDir},
  };
  for (const Case& c : cases) {
    const FakeEnvironment environment(c.settings);
    const DiskFontFiles files(environment);
    EXPECT_EQ(files.console_font(), c.console) << c.console;
    EXPECT_EQ(files.hershey_dir(), c.hershey) << c.hershey;
  }
}

TEST(DiskFontFiles, ReadsTheFontsWhereTheSettingsPutThemAndTellsOfThoseMissing) {
  const testing_support::TempDir dir("tavolen-font-files");
  const std::string console = (dir.path() / "pc.psf").string();
  // The file exists and can be read but holds no font, so the warning about font 0 comes from
  // judging its contents, not from a failed open.
  std::ofstream(console, std::ios::binary) << "not a font";
  const FakeEnvironment environment(
      std::map<std::string, std::string>{{"TAVOLEN_CONSOLE_FONT", console}, {"TAVOLEN_HERSHEY_DIR", dir.path().string()}});
  DiskFontFiles files(environment);
  std::string error;
  // The limit of 4096 is well above the file's ten bytes, so the whole text must come back.
  EXPECT_EQ(files.read(files.console_font(), 4096, error), "not a font") << error;
  const rip::FontSet fonts = rip::FontSet::load(files);
  // This has to stop the test on a wrong count, because the checks below index the first two
  // warnings.
  ASSERT_EQ(fonts.warnings.size(), 11u);
  EXPECT_EQ(fonts.warnings[0], "font 0 drawn as blocks: " + console +
                                   " is no console font of 8 pixels width with a Unicode table"
                                   " (install console-setup-linux or set TAVOLEN_CONSOLE_FONT)");
  // The stroke folder is the temporary folder, which exists but holds just pc.psf. The reason told
  // is therefore the system's own for the missing file, with its full path.
  std::string stroke_warning = "font 1 drawn as blocks: cannot read ";
  stroke_warning += dir.path().string();
  stroke_warning += "/rowmant.jhf: No such file or directory (install hershey-fonts-data or set TAVOLEN_HERSHEY_DIR)";
  EXPECT_EQ(fonts.warnings[1], stroke_warning);
}

}  // namespace
}  // namespace tavolen
