// The screen list made from a gallery's screens: each label as a button holds it, the file's fixed
// columns and line ends, and which files of the directory are taken.
#include "check/make_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/node_check.h"
#include "screens/screen_chooser.h"
#include "fake_platform.h"
#include "platform/failure.h"
#include "sauce_bytes.h"

namespace tavolen {
namespace {

using fake::MemoryFileSystem;
using testing_support::sauce_bytes;

struct LabelCase {
  std::string file_name;
  std::optional<SauceRecord> sauce;
  std::string label;
};

SauceRecord titled(std::string title, std::string author = {}) { return {std::move(title), std::move(author), {}, {}, {}}; }

// The author is added where the whole fits in 28 columns: "The Ghetto by Black Guard" takes 25.
// The quoted title fills all 28 by itself, so its author is left out. The long title is cut at 28,
// just after a blank, and ends without that blank at 27. A blank title or no record gives the file
// name up to its last dot.
TEST(ScreenLabel, TitleWithAuthorWhereItFitsElseCutAndEscapedAsAButtonHoldsIt) {
  const LabelCase cases[] = {
      {"BD-GHETO.RIP", titled("The Ghetto", "Black Guard"), "The Ghetto by Black Guard"},
      {"AN-ACID1.RIP", titled("\"Burning Up The Competition\"", "Andrew Nice"), "\"Burning Up The Competition\""},
      {"LONG.RIP", titled("A Very Long Title That Goes On And On"), "A Very Long Title That Goes"},
      {"HELLO.RIP", titled("Hello! World"), "Hello\\! World"},
      {"PIPE.RIP", titled("a|b\\c"), "a\\|b\\\\c"},
      {"BANGS.RIP", titled(std::string(28, '!')), [] {
         // Twenty-eight bangs would fit the button's width, but each is escaped to two characters,
         // 56 in all; the label stops after 25 whole pairs.
         std::string out;
         for (int i = 0; i < 25; ++i) out += "\\!";  // 50 columns: the door reads no more
         return out;
       }()},
      {"FIELDS.RIP", titled("<>x<>"), "< >x< >"},
      {"CONTROL.RIP", titled("\x1b[31mRed\x07"), "[31mRed"},
      {"CP437.RIP", titled("Caf\x82"), "Caf\x82"},
      {"SUNSET.RIP", titled("   ", "Someone"), "SUNSET"},
      {"K!LIGHT.RIP", std::nullopt, "K\\!LIGHT"},
      {"NOEXT", std::nullopt, "NOEXT"},
      {"TWO.DOTS.RIP", std::nullopt, "TWO.DOTS"},
  };
  for (const LabelCase& c : cases) {
    const Text label = screen_label(1, {c.file_name, c.sauce});
    EXPECT_EQ(label, c.label) << c.file_name;
    // Tested with the second function as well, so that the two agree on what a button holds.
    EXPECT_TRUE(label_fits_button(1, label)) << c.file_name;
  }
  EXPECT_EQ(label_room, 28);
}

TEST(ScreenListBytes, FixedColumnsCrLfAndBlankEntriesAfterTheLastScreen) {
  const std::string list = screen_list_bytes({{"BD-GHETO.RIP", titled("The Ghetto", "Black Guard")},
                                              {"K!LIGHT.RIP", std::nullopt},
                                              {"a.rip", titled("Hi")}});
  // Each name is filled up with blanks to 14 columns: "a.rip" has 5 characters and gets 9 blanks,
  // so its label begins in column 15.
  std::string expected = "BD-GHETO.RIP  The Ghetto by Black Guard\r\nK!LIGHT.RIP   K\\!LIGHT\r\na.rip         Hi\r\n";
  // Three screens leave 17 of the 20 entries, each written as an empty line.
  for (int i = 0; i < 17; ++i) expected += "\r\n";
  EXPECT_EQ(list, expected);
}

TEST(ScreenListBytes, TwentyAtMost) {
  std::vector<ListedScreen> screens;
  // The names run from S0.RIP to S24.RIP in counting order, so the twentieth and last one listed
  // is S19.RIP.
  for (int i = 0; i < 25; ++i) screens.push_back({'S' + (std::to_string(i) += ".RIP"), std::nullopt});
  const std::string list = screen_list_bytes(screens);
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 20);
  EXPECT_TRUE(list.ends_with("S19.RIP       S19\r\n"));
}

// B.RIP is added first but A.RIP has to come first, so the result is sorted by name. Of the files
// left out, just the long name is reported with a reason; the text file, the list itself, the
// hidden file, the directory, the pipe, the outward link and the screen in a subfolder are dropped
// without a word.
TEST(FindGalleryScreens, RegularScreensByNameEachWithItsRecordAndTheRestPassedOverWithTheReason) {
  MemoryFileSystem files;
  files.add("B.RIP", "!|c0F|#|#|#\r\n\x1a" + sauce_bytes("Bee", "Ann"));
  files.add("A.RIP", "!|#|#|#\r\n");
  files.add("NOTES.TXT", "not a screen");
  files.add("FILELIST.DAT", "");
  files.add("LONGERNAME01.RIP", "!|#\r\n");
  files.add("C.RIP", "!|#\r\n");
  files.hidden.insert("./C.RIP");
  files.directories.insert("./ART.RIP");
  files.not_regular["./PIPE.RIP"] = "a FIFO (named pipe)";
  files.links["./OUT.RIP"] = "/ETC/PASSWD";
  files.add("SUB/D.RIP", "!|#\r\n");
  const GalleryScreens found = find_gallery_screens(files);
  // (The memory file system takes a backslash for a folder's end, as the door does: the end-to-end test
  // has a file on disk whose name holds one.)
  EXPECT_EQ(found.screens, (std::vector<ListedScreen>{{"A.RIP", std::nullopt},
                                                      {"B.RIP", SauceRecord{"Bee", "Ann", "", "19960901", {}}}}));
  ASSERT_EQ(found.passed_over.size(), 1u);
  EXPECT_TRUE(found.passed_over[0].starts_with("LONGERNAME01.RIP: its name is longer than the 13 columns"))
      << found.passed_over[0];
  EXPECT_EQ(files.bytes_read.count("./PIPE.RIP"), 0u) << "nothing but regular files is opened";
}

TEST(FindGalleryScreens, PastTwentyThePassedOverAreNamed) {
  MemoryFileSystem files;
  // Twenty-two names of equal length, S10.RIP to S31.RIP, so order by name is also order by
  // number: S29.RIP is the twentieth and two remain.
  for (int i = 10; i < 32; ++i) files.add('S' + (std::to_string(i) += ".RIP"), "!|#\r\n");
  const GalleryScreens found = find_gallery_screens(files);
  ASSERT_EQ(found.screens.size(), 20u);
  EXPECT_EQ(found.screens.back().file_name, "S29.RIP");
  EXPECT_EQ(found.passed_over, (std::vector<std::string>{"S30.RIP: the chooser holds twenty screens",
                                                         "S31.RIP: the chooser holds twenty screens"}));
}

TEST(NamedGalleryScreens, KeepsTheSysopsOrderAndRefusesANameThatIsNoScreenOfTheGallery) {
  MemoryFileSystem files;
  files.add("A.RIP", "!|#\r\n");
  files.add("B.RIP", "!|#\r\n");
  files.add("ART/C.RIP", "!|#\r\n");
  files.links["./OUT.RIP"] = "/ETC/PASSWD";
  // The names are not in alphabetical order and one lies in a subfolder; order and spelling,
  // backslash included, have to come back as given.
  const GalleryScreens found = named_gallery_screens(files, {"B.RIP", "ART\\C.RIP", "A.RIP"});
  ASSERT_EQ(found.screens.size(), 3u);
  EXPECT_EQ(found.screens[0].file_name, "B.RIP");
  EXPECT_EQ(found.screens[1].file_name, "ART\\C.RIP");
  struct Refused {
    std::string name;
    std::string reason;
  };
  const Refused refused[] = {{"MISSING.RIP", "it is not in the gallery directory"},
                             {"ART", "it is a directory"},
                             {"OUT.RIP", "it leads outside the gallery directory"},
                             {"..\\A.RIP", "it leads outside the gallery directory"}};
  for (const Refused& r : refused) {
    try {
      // A.RIP is a sound name placed first, so the failure has to concern the second name, which
      // looked_for confirms.
      named_gallery_screens(files, {"A.RIP", r.name});
      ADD_FAILURE() << r.name;
    } catch (const RuntimeFailure& failure) {
      EXPECT_EQ(failure.number, failure::file_not_found) << r.name;
      EXPECT_EQ(failure.detail, r.reason) << r.name;
      EXPECT_EQ(failure.looked_for, r.name);
    }
  }
}

// The third argument allows replacing. Without it, a write over an existing file throws and the
// content stays "one"; with it the content becomes "two". A path that steps out of the gallery is
// refused even then.
TEST(MemoryGalleryWrite, RefusesAnExistingFileUnlessReplacing) {
  MemoryFileSystem files;
  files.write_gallery_file("FILELIST.DAT", "one", false);
  EXPECT_EQ(*files.find("FILELIST.DAT"), "one");
  EXPECT_THROW(files.write_gallery_file("FILELIST.DAT", "two", false), RuntimeFailure);
  EXPECT_EQ(*files.find("FILELIST.DAT"), "one");
  files.write_gallery_file("FILELIST.DAT", "two", true);
  EXPECT_EQ(*files.find("FILELIST.DAT"), "two");
  EXPECT_THROW(files.write_gallery_file("..\\FILELIST.DAT", "x", true), RuntimeFailure);
}

}  // namespace
}  // namespace tavolen
