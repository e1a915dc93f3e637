/*
 * Feeds settings texts held in strings to read_settings_file and checks the two lists it returns:
 * the settings it could read and the faults it found, both in file order and with line numbers.
 * Two helpers flatten these lists to strings, so that one vector comparison covers content, order
 * and count at once. The first test takes well-formed texts and demands an empty fault list; the
 * second mixes good and bad lines, to show that a bad line costs itself alone and reading goes on
 * behind it. The last asks is_known_setting directly which names are accepted.
 */
#include "startup/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavolen {
namespace {

// A setting as "NAME=value@line", so that a whole file's reading compares in one line.
std::vector<std::string> settings_of(const SettingsFile& file) {
  std::vector<std::string> settings;
  for (const Setting& setting : file.settings)
    settings.push_back(setting.name + "=" + setting.value + "@" + std::to_string(setting.line));
  return settings;
}

// A fault becomes "line: text", so a wrong line number fails the comparison just as a wrong
// message does.
std::vector<std::string> faults_of(const SettingsFile& file) {
  std::vector<std::string> faults;
  for (const SettingsFault& fault : file.faults) faults.push_back(std::to_string(fault.line) + ": " + fault.text);
  return faults;
}

// Outer blanks are trimmed before the quotes are taken off, so blanks inside the quotes survive. A
// quote counts as one just at the start of the value: a"b keeps its quote. The first '=' divides
// name from value, so /opt/a=b stays whole.
TEST(SettingsFile, ReadsNamesAndValuesTrimmedAndUnquoted) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> settings;
  };
  const Case cases[] = {
      {"a plain line", "TAVOLEN_HOME=/srv/tavolen\n", {"TAVOLEN_HOME=/srv/tavolen@1"}},
      {"blanks around = and at the ends", " \tTAVOLEN_LINE_ENDS \t= lf \t\n", {"TAVOLEN_LINE_ENDS=lf@1"}},
      {"a quoted value keeps its blanks", "TAVOLEN_CONSOLE = \" /var/log/a b \"\n",
       {"TAVOLEN_CONSOLE= /var/log/a b @1"}},
      {"an empty value", "TAVOLEN_PICTURES=\n", {"TAVOLEN_PICTURES=@1"}},
      {"empty quotes", "TAVOLEN_PICTURES=\"\"\n", {"TAVOLEN_PICTURES=@1"}},
      {"an = inside the value", "TAVOLEN_DOOR=/opt/a=b\n", {"TAVOLEN_DOOR=/opt/a=b@1"}},
      {"a quote inside the value stays", "TAVOLEN_DOOR=a\"b\n", {"TAVOLEN_DOOR=a\"b@1"}},
      {"comments and blank lines counted", "# the gallery\n\n   \n  # indented\nTAVOLEN_HOME=/g\n",
       {"TAVOLEN_HOME=/g@5"}},
      {"CR LF line ends", "TAVOLEN_HOME=/g\r\nTAVOLEN_CHARSET=cp437\r\n",
       {"TAVOLEN_HOME=/g@1", "TAVOLEN_CHARSET=cp437@2"}},
      {"no LF after the last line", "TAVOLEN_WITHOUT_RIP=pictures", {"TAVOLEN_WITHOUT_RIP=pictures@1"}},
      {"both kept in order when a name comes twice", "TAVOLEN_COM1=stdio\nTAVOLEN_COM1=fd:3\n",
       {"TAVOLEN_COM1=stdio@1", "TAVOLEN_COM1=fd:3@2"}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsFile file = read_settings_file(c.text);
    EXPECT_EQ(settings_of(file), c.settings);
    EXPECT_EQ(faults_of(file), std::vector<std::string>{});
  }
}

TEST(SettingsFile, NamesEachLineItCannotReadWithItsNumber) {
  const std::string text =
      "TAVOLEN_HOME=/g\n"              // 1: read
      "TAVOLEN_HOME /g\n"              // 2: no =
      "HOME=/root\n"                   // 3: not a TAVOLEN_ name
      "TAVOLEN_HOEM=/g\n"              // 4: unknown
      "=value\n"                       // 5: no name
      "TAVOLEN_CONSOLE=\"/var/log\n"   // 6: the quote not closed
      "# TAVOLEN_NOTHING=1\n"          // 7: a comment
      "TAVOLEN_ LINE_ENDS=lf\n"        // 8: a blank inside the name
      "tavolen_home=/g\n"              // 9: names are written in capitals
      "TAVOLEN_CHARSET=utf8\n";        // 10: read
  SettingsFile file = read_settings_file(text);
  EXPECT_EQ(settings_of(file), (std::vector<std::string>{"TAVOLEN_HOME=/g@1", "TAVOLEN_CHARSET=utf8@10"}));
  EXPECT_EQ(faults_of(file),
            (std::vector<std::string>{
                "2: no '=' in the line: a setting is written NAME=value",
                "3: \"HOME\" is not a setting: every name begins TAVOLEN_",
                "4: \"TAVOLEN_HOEM\" is no setting of the door or of tavolen-node",
                "5: a setting without a name before '='",
                "6: TAVOLEN_CONSOLE: the value's opening quote is never closed",
                "8: \"TAVOLEN_ LINE_ENDS\" is not a name: it holds a blank",
                "9: \"tavolen_home\" is not a setting: every name begins TAVOLEN_",
            }));
}

TEST(SettingsFile, KnowsEverySettingOfTheDoorAndTheWrapper) {
  for (const char* name : {"TAVOLEN_HOME", "TAVOLEN_CONSOLE", "TAVOLEN_DOOR", "TAVOLEN_RUNTIME_DIR", "TAVOLEN_COM1",
                           "TAVOLEN_COM4", "TAVOLEN_STALL_SECONDS", "TAVOLEN_LINE_ENDS", "TAVOLEN_WITHOUT_RIP",
                           "TAVOLEN_PICTURES", "TAVOLEN_CHARSET", "TAVOLEN_CONSOLE_FONT", "TAVOLEN_HERSHEY_DIR"})
    EXPECT_TRUE(is_known_setting(name)) << name;
  // COM1 and COM4 above are the ends of the port range; COM0 and COM5 lie one step outside it. The
  // comparison is exact in case and length, so a name must be trimmed before it is asked about.
  for (const char* name : {"TAVOLEN_COM5", "TAVOLEN_COM0", "TAVOLEN_", "TAVOLEN_home", "HOME", "", "TAVOLEN_HOME "})
    EXPECT_FALSE(is_known_setting(name)) << name;
}

}  // namespace
}  // namespace tavolen
