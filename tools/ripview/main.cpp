// tavolen-ripview: draws a RIPscrip screen file into a 640 by 350 PNG picture and, with --check, lists
// every line that a RIPscrip 1.54 terminal would not read as written. A sysop's and developer's tool for
// looking at screens without a terminal.
//
//   tavolen-ripview [--check] SCREEN.RIP [PICTURE.PNG]      (SCREEN.RIP may be "-" for standard input)
//
// Build it by hand, from the repository's top directory, with (one command)
//   g++ -std=c++20 -O2 -Itests/support tools/ripview/main.cpp tests/support/rip_checker.cpp
//       tests/support/rip_canvas.cpp -o tavolen-ripview
// Exit status: 0 when all went well, 1 when --check found faults, 2 for a usage or file error.

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "rip_canvas.h"
#include "screens/rip_checker.h"

namespace {

// The command line as read.
struct Options {
  bool check = false;  // list the faults of every RIPscrip line
  std::string input;   // the screen file, "-" for standard input
  std::string output;  // the picture to write; empty for none
};

// Reads the command line; false when it makes no sense.
bool read_options(int argc, char** argv, Options& options) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check") {
      options.check = true;
    } else {
      names.push_back(arg);
    }
  }
  if (names.empty() || names.size() > 2 || (names.size() == 1 && !options.check)) return false;
  options.input = names[0];
  options.output = names.size() == 2 ? names[1] : "";
  return true;
}

// The whole content of a file, or of standard input for "-".
bool read_all(const std::string& name, std::string& content) {
  if (name == "-") {
    content.assign(std::istreambuf_iterator<char>(std::cin), {});
    return true;
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  content.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// The lines of a screen file as the door sends them: a line ends at CR (an LF right after it belongs to
// that end) or at a lone LF, NUL bytes are dropped and a Ctrl-Z ends the file.
std::vector<std::string> split_lines(const std::string& content) {
  std::vector<std::string> lines;
  std::string line;
  bool after_cr = false;
  bool open = false;
  for (const char c : content) {
    if (c == '\x1a') break;
    if (c == '\n' && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = c == '\r';
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
    } else if (c != '\0') {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// Prints the faults of every RIPscrip line; returns how many there were.
std::size_t report_faults(const std::vector<std::string>& lines) {
  std::size_t faults = 0;
  const auto joined = tavolen::rip::join_continued_lines(lines);
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (!joined[i].starts_with("!|")) continue;  // text for the text window
    for (const std::string& error : tavolen::rip::check_line(joined[i])) {
      std::cout << "line " << i + 1 << ": " << error << '\n';
      ++faults;
    }
  }
  return faults;
}

// Draws the screen and writes it as a PNG file.
bool write_picture(const std::vector<std::string>& lines, const std::string& name) {
  tavolen::rip::Canvas canvas;
  canvas.run_lines(lines);
  std::ofstream out(name, std::ios::binary);
  out << canvas.png();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!read_options(argc, argv, options)) {
    std::cerr << "usage: tavolen-ripview [--check] SCREEN.RIP [PICTURE.PNG]\n";
    return 2;
  }
  std::string content;
  if (!read_all(options.input, content)) {
    std::cerr << "tavolen-ripview: cannot read " << options.input << '\n';
    return 2;
  }
  const auto lines = split_lines(content);
  const std::size_t faults = options.check ? report_faults(lines) : 0;
  if (!options.output.empty() && !write_picture(lines, options.output)) {
    std::cerr << "tavolen-ripview: cannot write " << options.output << '\n';
    return 2;
  }
  return faults == 0 ? 0 : 1;
}
