// The RIPscrip line checker and the screen model that the screen tests rely on: they must reject what a
// terminal would misread and draw what a terminal would draw, or the screen tests prove nothing.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "pictures/rip_canvas.h"
#include "png_file.h"
#include "pictures/rip_checker.h"
#include "rip_coverage.h"
#include "fake_fonts.h"

namespace tavolen::rip {
namespace {

// A line and the fault the checker must report for it ("" for a well-formed line).
struct LineCase {
  std::string line;   // the line checked
  std::string fault;  // a part of the first fault's message, or "" for none
};

// Prints a case readably in failure messages.
void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

// The fixture holds no state of its own. Each suite below feeds it a table of cases, and gtest
// prints a case through PrintTo, which it finds because that function shares LineCase's namespace.
class CheckLine : public testing::TestWithParam<LineCase> {};

// Only the first reported fault is compared, so a case may trip further ones unnoticed; a new case
// should put the fault it is about first in the line.
TEST_P(CheckLine, ReportsTheFaultOrNone) {
  const auto errors = check_line(GetParam().line);
  if (GetParam().fault.empty()) {
    // gtest evaluates the streamed message only when the expectation fails, so front() is not
    // called on the empty vector of a passing case.
    EXPECT_TRUE(errors.empty()) << errors.front();
    return;
  }
  // This has to be an ASSERT, since calling front() on an empty vector below would be undefined.
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find(GetParam().fault), std::string::npos) << errors.front();
}

// Coordinates are pairs of base-36 digits: HR is 17*36+27 = 639 and 9P is 9*36+25 = 349, the
// largest x and y the checker admits. Several cases hold more than one command, so they also show
// that checking resumes properly after each bar.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, CheckLine,
    testing::Values(LineCase{"!|c0C", ""}, LineCase{"!|1K|*|a060W", ""}, LineCase{"!|p030000HR009P00", ""},
                    LineCase{"!|o1T1V0502", ""}, LineCase{"!|1C1O141Y1R0|1P1O8G000", ""},
                    LineCase{"!|w0J0B1R0F00", ""}, LineCase{"!|Y0A000100|@7E01RIP", ""},
                    LineCase{"!|@0000Hello\\!", ""}, LineCase{"!|@0000a\\|b\\\\c", ""},
                    LineCase{"!|1U058X3C970020<>-=< Enter >=-<>^M|#|#|#", ""},
                    LineCase{"!|1B780C0207QE020F000F080700020C08000078", ""},
                    LineCase{"!|=00000003|S0B0F|F10100F", ""}, LineCase{"!|1M00001122331100000host^M", ""}));

// A bar opens a new command, so one at the end of the line or two in a row leave a command without
// a letter. The first two cases show that both characters of the opening are required.
INSTANTIATE_TEST_SUITE_P(
    Framing, CheckLine,
    testing::Values(LineCase{"|c0C", "begins with \"!|\""}, LineCase{"c0C", "begins with \"!|\""},
                    LineCase{"!|c0C|", "no command letter"}, LineCase{"!||c0C", "no command letter"},
                    LineCase{"!|x", "is no RIPscrip 1.54 command"}, LineCase{"!|15L00000000", "is no RIPscrip"},
                    LineCase{"!|1Z", "is no RIPscrip"}));

// Digits are taken by fixed width, so in c00C the colour is 00 and the C is left over. A polygon's
// length follows from its count: 3 points need 3*4 = 12 digits, and 0000HR009P supplies 10.
// Lowercase letters and spaces are not digits.
INSTANTIATE_TEST_SUITE_P(
    Widths, CheckLine,
    testing::Values(LineCase{"!|c0", "wants 2 digits, found 1"}, LineCase{"!|c00C", "after the last argument"},
                    LineCase{"!|1P000000", "res wants 1 digit"}, LineCase{"!|1C1O141Y1R", "res wants 1 digit"},
                    LineCase{"!|1C1O141Y1R00", "after the last argument"},
                    LineCase{"!|1B780C0207QE020F000F080700020C0800007", "res wants 6 digits"},
                    LineCase{"!|w0J0B1R0F0", "size wants 1 digit"}, LineCase{"!|Y0A0001", "res wants 2 digits"},
                    LineCase{"!|p030000HR009P", "3 points want 12 digits, found 10"},
                    LineCase{"!|p010000", "outside 2..512"}, LineCase{"!|c0c", "is no MegaNum"},
                    LineCase{"!|L00 00000", "is no MegaNum"}));

// Most values sit just past a limit: HS is 640, 0G is 16, 1S is 64. A text window's last column
// depends on its font size: 1R is 63, which size 0 accepts among the well-formed lines but size 4
// rejects, as its limit is 39. The first viewport case is valid and contrasts with the reversed
// corners after it.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CheckLine,
    testing::Values(LineCase{"!|R0000HS00", "x1 is 640, outside 0..639"},
                    LineCase{"!|L00000A9Y", "y1 is 358, outside 0..349"},
                    LineCase{"!|c0G", "color is 16, outside 0..15"}, LineCase{"!|a0G0W", "color is 16"},
                    LineCase{"!|a061S", "value is 64, outside 0..63"}, LineCase{"!|S0C04", "pattern is 12"},
                    LineCase{"!|1P1O8G050", "mode is 5"}, LineCase{"!|w0J0B2K0F00", "beyond column 79"},
                    LineCase{"!|w0J0B1R0F04", "beyond column 39"}, LineCase{"!|1C1R1Y1O140", "corners"},
                    LineCase{"!|v00001E1E", ""}, LineCase{"!|v1E1E0000", "viewport corners"}));

// A button's text is split at each "<>", and what stands before the first one counts as a field,
// so "<>a<>b<>c" has four: an empty one, a, b and c. In the last case the bare bar ends the text
// and c0C is checked as a command of its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, CheckLine,
    testing::Values(LineCase{"!|@0000Hello!", "unescaped \"!\""}, LineCase{"!|@0000", "text is empty"},
                    LineCase{"!|@0000a\\b", "backslash that escapes nothing"},
                    LineCase{"!|1U0000000000000<>Go!<>G", "unescaped \"!\""},
                    LineCase{"!|1U0000000000000<>a<>b<>c", "4 \"<>\" fields, at most 3"},
                    LineCase{"!|1U0000000000000<>a<>b|c0C", ""}));

// A run of MegaNum digits wider than an int holds has no value; it used to wrap (found by fuzzing).
TEST(MegaNumValue, IsBase36AndHasNoValueBeyondAnInt) {
  // The limit is on the value, not the length: ZIK0ZJ is the largest 32-bit int and the next
  // number has no value, while thirteen digits that are mostly leading zeros still give 1. An
  // empty run counts as 0, and a character outside 0-9 and A-Z gives no value.
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"", 0},           {"0", 0},          {"Z", 35},           {"10", 36},       {"ZZ", 1295},
      {"ZZZZZ", 60466175}, {"ZIK0ZJ", 2147483647}, {"ZIK0ZK", std::nullopt}, {"ZZZZZZ", std::nullopt},
      {"0000000000001", 1}, {"ZZZZZZZZZZZZ", std::nullopt}, {"a", std::nullopt}, {"1-", std::nullopt},
  };
  for (const auto& [digits, value] : cases) EXPECT_EQ(meganum_value(digits), value) << digits;
}

// The C++ literal doubles each backslash, so the first line really ends in one. It is dropped and
// IP follows directly, with no separator, which lets a break fall in the middle of a word.
TEST(JoinContinuedLines, JoinsALineEndingInOneBackslashToTheNext) {
  EXPECT_EQ(join_continued_lines({"!|@7E01R\\", "IP", "!|c0C"}),
            (std::vector<std::string>{"!|@7E01RIP", "!|c0C"}));
}

TEST(JoinContinuedLines, TwoBackslashesAreALiteralOneAndThreeAlsoContinue) {
  EXPECT_EQ(join_continued_lines({"!|@0000a\\\\", "!|c0C"}),
            (std::vector<std::string>{"!|@0000a\\\\", "!|c0C"}));
  // An odd run of trailing backslashes continues the line. Of these three, the first two stay as
  // an escaped backslash and the third is removed before b is appended.
  EXPECT_EQ(join_continued_lines({"!|@0000a\\\\\\", "b"}), (std::vector<std::string>{"!|@0000a\\\\b"}));
}

// The trailing backslash must survive joining, because without it the line would be a well-formed
// text command and the missing continuation would go unnoticed.
TEST(JoinContinuedLines, AContinuationWithNothingAfterItStaysAFault) {
  const auto joined = join_continued_lines({"!|@0000a\\"});
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_FALSE(check_line(joined[0]).empty());
}

// Numbers are split by each argument's own width: 1O208W2G1T00 gives 1O = 60, 20 = 72, 8W = 320,
// 2G = 88 and 1T = 65, then two one-digit zeros. The text is already unescaped when it is split
// into fields, so the label reads "Hi!" without its backslash.
TEST(ParseLine, ReadsNumbersAndUnescapedText) {
  const auto parsed = parse_line("!|p030000HR009P00|1U1O208W2G1T00<>(A) Hi\\!<>A");
  ASSERT_EQ(parsed.commands.size(), 2u);
  EXPECT_EQ(parsed.commands[0].code, "p");
  EXPECT_EQ(parsed.commands[0].numbers, (std::vector<int>{3, 0, 0, 639, 0, 349, 0}));
  EXPECT_EQ(parsed.commands[1].code, "1U");
  EXPECT_EQ(parsed.commands[1].numbers, (std::vector<int>{60, 72, 320, 88, 65, 0, 0}));
  EXPECT_EQ(button_fields(parsed.commands[1].text), (std::vector<std::string>{"", "(A) Hi!", "A"}));
}

// Boxes include both edges: the oval at 65,67 with radii 5 and 2 covers 60 to 70 and 65 to 69. The
// rectangle gives its lower-right corner first, yet gets the same ordered box as the line before
// it, with no error.
TEST(Cover, MarksTheBoxesThatShapesTouch) {
  const auto coverage = cover({"!|p031E0G1Y0G1E0W|o1T1V0502|L0A0B0C0D|R0C0D0A0B"});
  ASSERT_EQ(coverage.marks.size(), 4u);
  EXPECT_EQ(coverage.marks[0].box, (Box{50, 16, 70, 32}));
  EXPECT_EQ(coverage.marks[1].box, (Box{60, 65, 70, 69}));
  EXPECT_EQ(coverage.marks[2].box, (Box{10, 11, 12, 13}));
  EXPECT_EQ(coverage.marks[3].box, (Box{10, 11, 12, 13}));
  EXPECT_TRUE(coverage.errors.empty());
}

// The copied area spans rows 40 to 63, so the paste at row 304 ends at 304 + 23 = 327. The
// clipboard keeps the source box rather than the pasted one, and a mark's line counts from 1.
TEST(Cover, APastePutsTheCopiedAreasSizeAtItsPoint) {
  const auto coverage = cover({"!|1C1O141Y1R0", "!|1P1O8G000"});
  ASSERT_EQ(coverage.marks.size(), 2u);
  EXPECT_TRUE(coverage.marks[0].reads);
  EXPECT_EQ(coverage.marks[1].box, (Box{60, 304, 70, 327}));
  EXPECT_EQ(coverage.marks[1].line, 2);
  EXPECT_EQ(coverage.clipboard, (Box{60, 40, 70, 63}));
}

// The clipboard carries over from one command to the next until a reset clears it. The optional
// second argument to cover supplies one from the start, so a paste can be checked without its
// copy.
TEST(Cover, APasteNeedsAClipboardAndRoomOnTheScreen) {
  EXPECT_FALSE(cover({"!|1P1O8G000"}).errors.empty());
  EXPECT_FALSE(cover({"!|1C1O141Y1R0|*|1P1O8G000"}).errors.empty());
  EXPECT_FALSE(cover({"!|1C1O141Y1R0|1P1O9K000"}).errors.empty());  // 344 + 24 rows leaves the screen
  EXPECT_TRUE(cover({"!|1P1O8G000"}, Box{60, 40, 70, 63}).errors.empty());
}

TEST(Cover, AFaultyLineIsReportedNotFollowed) {
  const auto coverage = cover({"!|p030000HR009P"});
  EXPECT_TRUE(coverage.marks.empty());
  EXPECT_FALSE(coverage.errors.empty());
}

// Colour 12 is set for drawing and 4 for filling, so the two can be told apart. The outline lies
// on the given points themselves, including the corner at 70,30, and column 71 stays untouched.
TEST(Canvas, AFilledPolygonHasItsFillInsideAndItsOutlineInTheDrawingColour) {
  Canvas canvas(test_fonts());
  canvas.run("!|c0C|S0104|p041E0A1Y0A1Y0U1E0U");  // 50,10 to 70,30
  EXPECT_EQ(canvas.pixel(60, 20), 4);
  EXPECT_EQ(canvas.pixel(50, 20), 12);
  EXPECT_EQ(canvas.pixel(70, 30), 12);
  EXPECT_EQ(canvas.pixel(71, 20), 0);
}

// Both sampled pixels lie well inside the square from 0,0 to 15,15, away from its outline in
// colour 12.
TEST(Canvas, AFillPatternLeavesItsClearBitsBlack) {
  Canvas canvas(test_fonts());
  canvas.run("!|c0C|S020F|p0400000F000F0F000F");  // line fill: two rows on, two off
  EXPECT_EQ(canvas.pixel(5, 5), 15);
  EXPECT_EQ(canvas.pixel(5, 6), 0);
}

// The area from 0 to 5 includes both ends, hence a width of 6. Pixel 13,13 corresponds to 3,3 on
// the copied diagonal, which rules out two blank areas merely comparing equal.
TEST(Canvas, APasteRepeatsTheCopiedPixels) {
  Canvas canvas(test_fonts());
  canvas.run("!|c0F|L00000505|1C000005050|1P0A0A000");
  EXPECT_EQ(canvas.clipboard_width(), 6);
  EXPECT_EQ(canvas.area({10, 10, 15, 15}), canvas.area({0, 0, 5, 5}));
  EXPECT_EQ(canvas.pixel(13, 13), 15);
}

// Palette entry 6 is changed before the reset, so the standard brown afterwards proves that it was
// restored. The last step changes the entry again without drawing, and the existing line changes
// with it: pixels hold colour numbers that are looked up when read.
TEST(Canvas, AResetClearsTheScreenThePaletteAndTheClipboard) {
  Canvas canvas(test_fonts());
  canvas.run("!|a060W|c0F|L00000505|1C000005050");
  EXPECT_EQ(canvas.rgb(0, 0), (std::array<std::uint8_t, 3>{0xFF, 0xFF, 0xFF}));
  canvas.run("!|*|c06|L00000505");
  EXPECT_EQ(canvas.rgb(0, 0), (std::array<std::uint8_t, 3>{0xAA, 0x55, 0x00}));
  EXPECT_EQ(canvas.clipboard_width(), 0);
  canvas.run("!|a060W");
  EXPECT_EQ(canvas.rgb(0, 0), (std::array<std::uint8_t, 3>{0x55, 0x00, 0x00}));
}

// The outline sits exactly at the radii: 65 - 5 = 60 on the left and 67 - 2 = 65 at the top. One
// pixel further out, at row 64 and column 71, nothing is drawn.
TEST(Canvas, AFilledOvalIsOutlinedInTheDrawingColour) {
  Canvas canvas(test_fonts());
  canvas.run("!|c08|S0100|o1T1V0502");  // centre 65,67, radii 5 and 2
  EXPECT_EQ(canvas.pixel(65, 67), 0);
  EXPECT_EQ(canvas.pixel(60, 67), 8);
  EXPECT_EQ(canvas.pixel(65, 65), 8);
  EXPECT_EQ(canvas.pixel(65, 64), 0);
  EXPECT_EQ(canvas.pixel(71, 67), 0);
}

// The style must come before the button that uses it. The bevel lies outside the box of columns 70
// to 90, light at 69 and dark at 91, and column 67 is already beyond it.
TEST(Canvas, APlainButtonWithABevelFillsItsBoxAndBevelsAroundIt) {
  Canvas canvas(test_fonts());
  canvas.run("!|1B00000207QE020F000F080700020F07000000|1U1Y4W2I5C2B00<>S<>S");  // 70,176 to 90,192
  EXPECT_EQ(canvas.pixel(72, 178), 7);
  EXPECT_EQ(canvas.pixel(69, 185), 15);
  EXPECT_EQ(canvas.pixel(91, 185), 8);
  EXPECT_EQ(canvas.pixel(67, 185), 0);
}

TEST(Canvas, APngHasTheSignatureAndTheScreensSize) {
  const std::string png = png_of(Canvas(test_fonts()));
  // The size is checked first because substr throws when its start lies past the end of the
  // string.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // Width and height are big-endian 32-bit values after the 8-byte signature and the chunk's
  // length and type: 0x0280 is 640 and 0x015E is 350. The explicit length keeps the zero bytes in
  // the string.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x5e", 8));  // 640 by 350
}

// How a line's departures from 1.54 are graded: what terminals such as SyncTERM and RIPtermJS draw right
// is a note, what they draw wrong or not at all is a fault, and a line may hold both.
struct GradeCase {
  std::string line;
  std::vector<Severity> grades;  // the grade of each departure, in order
  std::string first;             // a part of the first departure's message
};

void PrintTo(const GradeCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class GradeLine : public testing::TestWithParam<GradeCase> {};

// A case needs at least one departure, as an empty result fails here; well-formed lines belong in
// CheckLine's tables. Grading must not hide anything, so the strict check has to report the same
// number of faults.
TEST_P(GradeLine, GradesEachDepartureAsTerminalsDrawIt) {
  const std::vector<GradedFault> graded = grade_line(GetParam().line);
  std::vector<Severity> grades;
  for (const GradedFault& found : graded) grades.push_back(found.severity);
  EXPECT_EQ(grades, GetParam().grades);
  ASSERT_FALSE(graded.empty());
  EXPECT_NE(graded.front().text.find(GetParam().first), std::string::npos) << graded.front().text;
  EXPECT_EQ(check_line(GetParam().line).size(), graded.size()) << "the strict check still names every one";
}

constexpr Severity kNote = Severity::note;
constexpr Severity kFault = Severity::fault;

// Coordinates may overshoot a little and remain notes: x up to 640 and y up to 359. In the last
// case 2J is 91, one past the limit of 90 for font size 1.
INSTANTIATE_TEST_SUITE_P(
    Notes, GradeLine,
    testing::Values(GradeCase{"!|R0000HS00", {kNote}, "x1 is 640, outside 0..639"},        // one past the right edge
                    GradeCase{"!|L00000A9Q", {kNote}, "y1 is 350"},
                    GradeCase{"!|L00000A9Z", {kNote}, "y1 is 359"},                        // the last row terminals clip
                    GradeCase{"!|W0", {kNote}, "terminals read \"0\" as 0"},              // a one-digit write mode
                    GradeCase{"!|W0|c0F", {kNote}, "mode wants 2 digits, found 1"},
                    GradeCase{"!|$SBARON$|c0F", {kNote}, "text variable $SBARON$"},
                    GradeCase{"!|1C1R1Y1O140", {kNote}, "corners"},                        // lower-right first
                    GradeCase{"!|1M001R1Y1O1400000000", {kNote}, "corners"},
                    GradeCase{"!|=00000000", {kNote}, "thick is 0, outside 1..3"},
                    GradeCase{"!|w20002J0H11", {kNote}, "beyond column 90"}));

// These mark where leniency ends: HT is 641 and A0 is 360, one past the largest noted values. A
// one-digit argument is read as its value, so W0 passes as a note but W2 names no valid mode. Two
// text cases here are notes, as their grades say, and the last line keeps its two grades in
// command order.
INSTANTIATE_TEST_SUITE_P(
    Faults, GradeLine,
    testing::Values(GradeCase{"!|R0000HT00", {kFault}, "x1 is 641"},                       // two past the edge
                    GradeCase{"!|L00000AA0", {kFault}, "y1 is 360"},
                    GradeCase{"!|W2", {kFault}, "mode wants 2 digits, found 1"},          // no write mode 2
                    GradeCase{"!|W", {kFault}, "found 0"},                                // a command cut short
                    GradeCase{"!|$SBARON|c0F", {kFault}, "is no RIPscrip 1.54 command"},   // no closing "$"
                    GradeCase{"!|1T1R1Y1O1400", {kFault}, "corners"},                      // a text region's corners
                    GradeCase{"!|=00000004", {kFault}, "thick is 4"},
                    GradeCase{"!|@0000Hello!", {kNote}, "unescaped \"!\""},            // terminals draw it
                    GradeCase{"!|@0A0AWho?!?", {kNote}, "draw it as it stands"},
                    GradeCase{"!|1U0000000000000<>a|b<>B", {kFault}, "|b at column 21: is no RIPscrip 1.54 command"},  // a bar in a label
                    GradeCase{"!|R0000HS00|c0", {kNote, kFault}, "x1 is 640"}));

}  // namespace
}  // namespace tavolen::rip
