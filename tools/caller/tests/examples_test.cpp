// The example screens and screen list shipped in examples/: well-formed RIPscrip in short CR LF lines,
// and a FILELIST.DAT in its fixed columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path examples = fs::path(TAVOLEN_SOURCE_DIR) / "examples";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines cut at CR LF; false when a CR or LF stands alone or the last line has no line end.
bool crlf_lines(const std::string& text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return start == text.size() && std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
           return line.find_first_of("\r\n") != std::string::npos;
         });
}

// A RIPscrip command of the examples and the digits its arguments take (-1: a text follows 4 digits;
// -2: a count, then 4 digits per point).
struct Command {
  std::string_view letters;
  int digits;
};

constexpr std::array<Command, 21> commands{{
    {"1K", 0}, {"*", 0},  {"#", 0}, {"c", 2}, {"a", 4},  {"S", 4},  {"B", 8},
    {"L", 8},  {"R", 8},  {"C", 6}, {"o", 8}, {"A", 10}, {"O", 12}, {"F", 6},
    {"X", 4},  {"Z", 18}, {"=", 8}, {"Y", 8}, {"@", -1}, {"p", -2}, {"P", -2},
}};

bool meganum_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); });
}

// The reason `command` (without its "|") is not a well-formed command, empty when it is.
std::string check_command(std::string_view command) {
  auto known = std::find_if(commands.begin(), commands.end(), [&](const Command& c) {
    return command.substr(0, c.letters.size()) == c.letters;
  });
  if (known == commands.end()) return "unknown command";
  std::string_view args = command.substr(known->letters.size());
  if (known->digits == -1)
    return args.size() > 4 && meganum_digits(args.substr(0, 4)) ? "" : "bad text position";
  if (known->digits == -2) {
    if (args.size() < 2 || !meganum_digits(args)) return "bad point list";
    std::size_t points = static_cast<std::size_t>((args[0] <= '9' ? args[0] - '0' : args[0] - 'A' + 10) * 36 +
                                                  (args[1] <= '9' ? args[1] - '0' : args[1] - 'A' + 10));
    return args.size() == 2 + 4 * points ? "" : "point count does not match";
  }
  return args.size() == static_cast<std::size_t>(known->digits) && meganum_digits(args) ? ""
                                                                                        : "bad arguments";
}

std::vector<fs::path> screens() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(examples))
    if (entry.path().extension() == ".RIP") found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

TEST(ExampleScreens, AreShortCrLfLinesOfWellFormedRipscripEndingTheScene) {
  ASSERT_GE(screens().size(), 8u);
  for (const fs::path& path : screens()) {
    SCOPED_TRACE(path.filename().string());
    std::string text = read_file(path);
    std::vector<std::string> lines;
    ASSERT_TRUE(crlf_lines(text, lines));
    EXPECT_TRUE(text.ends_with("|#|#|#\r\n"));
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      EXPECT_LT(line.size(), 80u);
      ASSERT_TRUE(line.starts_with("!|"));
      std::size_t start = 2;
      while (start <= line.size()) {
        // A text argument may hold "\|"; the examples' texts hold no "|" at all.
        std::size_t end = std::min(line.find('|', start), line.size());
        EXPECT_EQ(check_command(std::string_view(line).substr(start, end - start)), "");
        start = end + 1;
      }
    }
  }
}

TEST(ExampleScreenList, HasTwentyLinesInItsFixedColumns) {
  std::vector<std::string> lines;
  ASSERT_TRUE(crlf_lines(read_file(examples / "FILELIST.DAT"), lines));
  ASSERT_EQ(lines.size(), 20u);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    if (line.size() > 13) {
      EXPECT_EQ(line[13], ' ');  // the separator column
    }
    std::string name = line.substr(0, 13);
    name.erase(name.find_last_not_of(' ') + 1);
    EXPECT_EQ(name.find(' '), std::string::npos);
  }
}

}  // namespace
