/*
 * Checks the conversions that turn raw text into session values: numbers, trimmed and upper-cased
 * text, the command line, the port, the date line, the columns of the screen list, and whether a
 * caller's burst counts as a RIPscrip answer. The tests share no state, so they can run in any
 * order. The looped tables use non-fatal expectations, so one bad row does not hide the rows after
 * it.
 */
#include "session/text_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/failure.h"
#include "startup/config_file.h"
#include "startup/drop_file.h"
#include "startup/screen_list.h"
#include "startup/start_up.h"

namespace tavolen {
namespace {

TEST(ReadNumber, ReadsTheLeadingNumberAndRoundsHalvesToEven) {
  struct Case {
    const char* text;
    double value;
    double rounded;
  };
  // Reading skips leading blanks but not a tab, and stops at the first character that cannot
  // continue the number: "1e5" gives 1 because the exponent is not read, and "- 5" gives 0 because
  // a blank parts the sign from its digit.
  const Case cases[] = {
      {"38400", 38400, 38400}, {"   30", 30, 30},      {"-12", -12, -12},    {"+7", 7, 7},
      {"2.5", 2.5, 2},         {"3.5", 3.5, 4},       {"-2.5", -2.5, -2},   {"0.5", 0.5, 0},
      {"1.5", 1.5, 2},         {"59.4", 59.4, 59},    {"12abc", 12, 12},    {"Local", 0, 0},
      {"", 0, 0},              {" 1 2", 1, 1},        {"1e5", 1, 1},        {".75", 0.75, 1},
      {"\t5", 0, 0},           {"- 5", 0, 0},         {"57600 BPS", 57600, 57600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(read_number(c.text), c.value);
    EXPECT_EQ(round_half_even(read_number(c.text)), c.rounded);
  }
}

// Long texts keep their value: a fraction read digit by digit lost it far out (a fuzz input of 310 zeros
// before its digits read as a different number), and a number beyond every double is infinite.
TEST(ReadNumber, LongTextsReadAsTheirCorrectlyRoundedValue) {
  // The first digit that is not zero stands at 10^-311, below the smallest normal double, so the
  // expected value is a subnormal one. With 400 zeros the value lies below even those and reads as
  // 0.
  const std::string tiny = "0." + std::string(310, '0') + "18446744073709551615";
  const std::string huge(400, '9');
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {tiny, 1.8446744073709551615e-311},
      {"-" + tiny, -1.8446744073709551615e-311},
      {"0." + std::string(400, '0') + "1", 0},
      {huge, std::numeric_limits<double>::infinity()},
      {"-" + huge + ".5", -std::numeric_limits<double>::infinity()},
      {"5.", 5},
      {"0.1", 0.1},
      {"2.675", 2.675},
      {"+.", 0},
      {".", 0},
      {"00000000000000000000000000000042.5000000000000000000000000001", 42.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Compared exactly, unlike the table above: EXPECT_DOUBLE_EQ accepts neighbouring doubles and
    // would let a wrongly rounded last bit through.
    EXPECT_EQ(read_number(c.text), c.value);
  }
}

TEST(ReadNumber, SixteenBitFieldsOverflowBeyondTheirRange) {
  EXPECT_EQ(to_int16(32767), 32767);
  EXPECT_EQ(to_int16(-32768), -32768);
  EXPECT_EQ(to_int16(32767.4), 32767);
  // The range applies to the rounded value: 32767.4 becomes 32767 and fits, while 32767.5 is a
  // half that goes to the even 32768 and overflows.
  for (double outside : {32768.0, 32767.5, -32769.0, 1e20}) {
    try {
      to_int16(outside);
      // Reached only when nothing was thrown; without it a missing overflow would pass unnoticed.
      ADD_FAILURE() << outside << " did not overflow";
    } catch (const RuntimeFailure& failure) {
      EXPECT_EQ(failure.number, failure::overflow);
    }
  }
  EXPECT_EQ(to_int32(115200), 115200);
}

TEST(TextRules, TrimsOnlyBlanksAndUpperCasesOnlyAToZ) {
  EXPECT_EQ(trim_blanks("  a b  "), "a b");
  EXPECT_EQ(trim_blanks("\ta\t"), "\ta\t");
  EXPECT_EQ(trim_blanks("   "), "");
  // The characters "`" and "{" sit directly before "a" and after "z", so they catch a range that
  // is one too wide. The literal is split before "1" because a hex escape takes in every hex digit
  // that follows it.
  EXPECT_EQ(upper_case("abz{`\xe4\x84" "1"), "ABZ{`\xe4\x84" "1");
}

TEST(CommandLine, TakesTheTailUpperCasedWithoutLeadingBlanks) {
  EXPECT_EQ(command_line_text("  node1.cfg"), "NODE1.CFG");
  EXPECT_EQ(command_line_text("   "), "");
  EXPECT_EQ(command_line_text(""), "");
  EXPECT_EQ(command_line_text("a.cfg\rrest"), "A.CFG");
  // The explicit length of 10 carries the NUL and "rest" into the view; built from the bare
  // literal, it would end at the NUL and test nothing new.
  EXPECT_EQ(command_line_text(std::string_view("a.cfg\0rest", 10)), "A.CFG");
  EXPECT_EQ(command_line_text("a.cfg  "), "A.CFG  ");
}

TEST(DropFile, PortComesFromLineOneByteForByte) {
  struct Case {
    const char* line;
    int port;
  };
  // Only the exact upper-case text with its colon and nothing around it names a port. Everything
  // else gives 0, the same result as "COM0:".
  const Case cases[] = {{"COM0:", 0}, {"COM1:", 1}, {"COM2:", 2}, {"COM3:", 3}, {"COM4:", 4},
                        {"com1:", 0}, {"COM1", 0},  {"COM1: ", 0}, {" COM1:", 0}, {"COM5:", 0},
                        {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(port_from(c.line), c.port);
  }
}

TEST(DropFile, DateLineTakesEnglishOrdinals) {
  struct Case {
    const char* date;
    const char* line;
  };
  // The days 11, 12 and 13 take "th" although 21, 22 and 23 take "st", "nd" and "rd". November
  // 31st shows that the day is not checked against the month.
  const Case cases[] = {
      {"12-25-1995", "December 25th, 1995"}, {"01-01-1996", "January 1st, 1996"},
      {"03-02-2026", "March 2nd, 2026"},     {"04-03-2026", "April 3rd, 2026"},
      {"05-11-2026", "May 11th, 2026"},      {"06-12-2026", "June 12th, 2026"},
      {"07-13-2026", "July 13th, 2026"},     {"08-21-2026", "August 21st, 2026"},
      {"09-22-2026", "September 22nd, 2026"}, {"10-23-2026", "October 23rd, 2026"},
      {"11-31-2026", "November 31st, 2026"}, {"02-10-2026", "February 10th, 2026"},
      {"02-20-2026", "February 20th, 2026"}, {"03-30-2026", "March 30th, 2026"},
      {"12-07-2026", "December 7th, 2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(date_line_for(c.date), c.line);
}

TEST(ScreenList, CutsTheFixedColumns) {
  struct Case {
    std::string line;
    const char* file_name;
    const char* description;
  };
  // Kept in a named string because the last case stores its c_str() pointer, which must stay valid
  // through the loop.
  const std::string fifty(50, 'd');
  // The name is cut from columns 1 to 13, column 14 is dropped, and the description takes up to 50
  // characters from column 15: "ABCDEFGHIJKLMNOP" loses its N and leaves "OP". Both parts are
  // trimmed outside but keep inner blanks. Only a blank name gets a substitute text here; a blank
  // description stays empty.
  const Case cases[] = {
      {"CITY.RIP      The city at night", "CITY.RIP", "The city at night"},
      {"             |Only a description", "No Screen Here Yet", "Only a description"},
      {"", "No Screen Here Yet", ""},
      {"SHORT.RIP", "SHORT.RIP", ""},
      {"A NAME.RIP   X", "A NAME.RIP", ""},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLM", "OP"},
      {"  city.rip   X  spaced  out  ", "city.rip", "spaced  out"},
      {"N.RIP        X" + fifty + "tail", "N.RIP", fifty.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScreenEntry entry = screen_entry_from(c.line);
    EXPECT_EQ(entry.file_name, c.file_name);
    EXPECT_EQ(entry.description, c.description);
  }
}

}  // namespace
}  // namespace tavolen

#include "screens/rip_capability_test.h"

namespace tavolen {
namespace {

TEST(RipAnswer, BurstsThatStartTheAnswerAreAccepted) {
  using namespace std::string_literals;
  struct Case {
    std::string burst;
    bool accepted;
  };
  // The accepted bursts are those that sort strictly between "\x1f" and "\x91" byte by byte:
  // "\x1f" alone fails, but with an "R" behind it it sorts higher and passes. The s suffix keeps
  // the leading NUL, which would otherwise end the text at once.
  const Case cases[] = {
      {"", false},         {"\x1f", false},     {"\x1f" "R", true},   {" ", true},
      {"RIPSCRIP", true},  {"\r\nRIPSCRIP", false}, {"\x90", true},   {"\x90zz", true},
      {"\x91", false},     {"\xff", false},     {"\0RIP"s, false},    {"\x1b[", false},
  };
  for (const Case& c : cases) EXPECT_EQ(burst_accepted(c.burst), c.accepted) << c.burst;
}

}  // namespace
}  // namespace tavolen
