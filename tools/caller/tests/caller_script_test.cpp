// The script language: what each written step becomes, and the mistakes it refuses.
#include "caller_script.h"

#include <gtest/gtest.h>

#include "door_stream.h"

namespace tavolen::caller {
namespace {

// One written step and the fields expected of it. The defaults are what a step without that
// argument must carry, so each row also checks that unrelated fields stay untouched.
struct Parsed {
  std::string text;
  StepKind kind;
  std::string bytes;
  std::size_t split_at = 0;
  long millis = 0;
  // -1 stands for no number given. It has to differ from 0, because "exit 0" asks for a status and
  // plain "exit" does not.
  int number = -1;
};

// The rows use C++ escapes on both sides: "key \\x1A" is the script text with one backslash, while
// "\x1A" is the single byte it must become. "answer split" expects the same bytes as "answer",
// with only split_at set to 4.
TEST(ParseScript, EachStepBecomesItsActionAndBytes) {
  const std::vector<Parsed> cases{
      {"answer", StepKind::answer, "RIPSCRIP015400"},
      {"answer split", StepKind::answer, "RIPSCRIP015400", 4},
      {"answer lower", StepKind::answer, "ripscrip015400"},
      {"answer crlf", StepKind::answer, "\r\nRIPSCRIP015400"},
      {"wait-menu", StepKind::wait, std::string(marks::menu_end)},
      {"wait-enter", StepKind::wait, std::string(marks::enter_prompt)},
      {"wait-closing", StepKind::wait, std::string(marks::closing_lines)},
      {"wait Sorry,\\sYour\\sTime", StepKind::wait, "Sorry, Your Time"},
      {"key S", StepKind::send, "S"},
      {"key s", StepKind::send, "s"},
      {"key CR", StepKind::send, "\r"},
      {"key ESC", StepKind::send, "\033"},
      {"key \\x1A", StepKind::send, "\x1A"},
      {"key \\;", StepKind::send, ";"},
      {"send \\e[!\\r\\n", StepKind::send, "\033[!\r\n"},
      {"view C", StepKind::view, "C"},
      {"pause 250", StepKind::pause, "", 0, 250},
      {"quiet 0", StepKind::quiet, "", 0, 0},
      {"timeout 9000", StepKind::set_timeout, "", 0, 9000},
      {"hangup", StepKind::hang_up, ""},
      {"exit", StepKind::exit, "", 0, 0, -1},
      {"exit 0", StepKind::exit, "", 0, 0, 0},
      {"exit 255", StepKind::exit, "", 0, 0, 255},
      {"sysop F1", StepKind::sysop, "\033OP"},
      {"sysop F4", StepKind::sysop, "\033OS"},
      {"plain", StepKind::plain, ""},
      {"plain none", StepKind::plain, ""},
      {"plain vt340", StepKind::plain, "\033[?64;1;2;4;6;9;15;16;17;18;21;22;28c"},
      {"plain foot", StepKind::plain, "\033[?62;4;22c"},
      {"plain syncterm", StepKind::plain, "\033[=67;84;101;114;109;1;324c"},
      {"wait-text-menu", StepKind::wait, std::string(marks::text_menu_end)},
      {"wait-text-enter", StepKind::wait, std::string(marks::text_enter_prompt)},
      {"wait-text-closing", StepKind::wait, std::string(marks::text_closing_lines)},
  };
  for (const Parsed& expected : cases) {
    // Names the row in any failure below, as the assertions themselves are the same for each.
    SCOPED_TRACE(expected.text);
    ParsedScript script = parse_script(expected.text);
    ASSERT_EQ(script.error, "");
    // Has to be an ASSERT: front() on an empty list is undefined, so the test must stop here
    // instead of going on.
    ASSERT_EQ(script.steps.size(), 1u);
    const Step& step = script.steps.front();
    EXPECT_EQ(step.kind, expected.kind);
    EXPECT_EQ(step.bytes, expected.bytes);
    EXPECT_EQ(step.split_at, expected.split_at);
    EXPECT_EQ(step.millis, expected.millis);
    EXPECT_EQ(step.number, expected.number);
    EXPECT_EQ(step.source, expected.text);
  }
}

TEST(ParseScript, StepsAreSeparatedBySemicolonsAndLinesButNotEscapedSemicolons) {
  // The comments, the blank line and the empty steps between semicolons yield nothing, and blanks
  // and the CR around a step are dropped. In "key \\;;send" the first semicolon is escaped and
  // belongs to the key, and the second one separates, which leaves five steps.
  ParsedScript script =
      parse_script("# a caller\n  answer ; wait-menu\r\n\n;;key \\;;send a\\;b\n# done\nexit 0");
  ASSERT_EQ(script.error, "");
  std::vector<std::string> sources;
  for (const Step& step : script.steps) sources.push_back(step.source);
  // The source keeps the escape as it was written, while the bytes checked below hold the decoded
  // semicolon.
  EXPECT_EQ(sources, (std::vector<std::string>{"answer", "wait-menu", "key \\;", "send a\\;b", "exit 0"}));
  EXPECT_EQ(script.steps[3].bytes, "a;b");
}

// An unknown escape ("\\q") and a hex escape with one digit ("\\x4") must give the same message as
// a missing text.
TEST(ParseScript, RefusesMistakesAndNamesTheStep) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"frob", "unknown step \"frob\""}, {"answer loud", "answer style"},
      {"key", "needs one key"},          {"key SS", "needs one key"},
      {"view", "needs one key"},         {"wait", "needs a text"},
      {"wait \\q", "needs a text"},      {"send \\x4", "needs a text"},
      {"pause", "milliseconds"},         {"pause -5", "milliseconds"},
      {"pause 1s", "milliseconds"},      {"exit 256", "exit status from 0 to 255"},
      {"sysop F5", "F1, F2, F3 or F4"},  {"hangup now", "takes no argument"},
      {"plain amiga", "vt340, xterm, foot, syncterm, vt100, none, kitty or vt340-small"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    // The mistake stands between two valid steps, so one bad step must be enough to refuse the
    // script, and the message has to say which one it was.
    ParsedScript script = parse_script("answer;" + text + ";exit");
    // Looks for fragments only, so the wording around them can change without breaking the test.
    EXPECT_NE(script.error.find(message), std::string::npos) << script.error;
    EXPECT_NE(script.error.find(text), std::string::npos) << script.error;
  }
}

}  // namespace
}  // namespace tavolen::caller
