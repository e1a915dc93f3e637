// tavolen-ripview: the sysop's view of RIPscrip screens without a RIPscrip terminal. Draws a screen file
// into a 640 by 350 PNG picture, lists the lines that a RIPscrip 1.54 terminal would not read as
// written, draws the whole gallery of a node directory as the door sends it, and draws what a recorded
// caller saw.
// Exit status: 0 when all went well, 1 when --check found faults, 2 for a usage or file error.

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gallery.h"
#include "node_notes.h"
#include "pictures/rip_canvas.h"
#include "png_file.h"
#include "pictures/rip_checker.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOk = 0;
constexpr int kFaults = 1;
constexpr int kTrouble = 2;

constexpr const char* kUsage =
    "usage: tavolen-ripview [--check] SCREEN.RIP [PICTURE.PNG]\n"
    "       tavolen-ripview --gallery NODE-DIR OUT-DIR\n"
    "       tavolen-ripview --seen STREAM MARKS OUT-DIR\n"
    "       tavolen-ripview --help\n";

constexpr const char* kHelp =
    "Draws RIPscrip screens as a caller's terminal would, into 640 by 350 PNG pictures.\n"
    "\n"
    "  SCREEN.RIP PICTURE.PNG     draws the screen file (\"-\" reads standard input)\n"
    "  --check SCREEN.RIP         lists every line a RIPscrip 1.54 terminal cannot read as written;\n"
    "                             with PICTURE.PNG it draws the screen too\n"
    "  --gallery NODE-DIR OUT-DIR runs the door's screens in NODE-DIR as the door would (FILELIST.DAT\n"
    "                             and the screen files it names) and writes OUT-DIR/index.html with\n"
    "                             pictures of the main menu, the chooser, the credits and each of the\n"
    "                             twenty entries with the Enter prompt over it, and the node check's\n"
    "                             findings beside each entry. The page needs no server.\n"
    "  --seen STREAM MARKS OUT-DIR  draws what a recorded caller saw each time it pressed a key: STREAM\n"
    "                             holds the bytes the door sent (tavolen-caller --record), MARKS one line\n"
    "                             per key with the stream offset first (tavolen-caller --marks); writes\n"
    "                             OUT-DIR/seen-NN-KEY.png, the screen in front of the caller as it sent KEY\n"
    "\n"
    "Fonts, read at run time from Debian's packages:\n"
    "  font 0      the PC's 8x8 characters of console-setup-linux's /usr/share/consolefonts/Uni2-VGA8.psf.gz\n"
    "              (or the PSF file named by TAVOLEN_CONSOLE_FONT)\n"
    "  fonts 1-10  Hershey stroke fonts of hershey-fonts-data in /usr/share/hershey-fonts\n"
    "              (or the directory named by TAVOLEN_HERSHEY_DIR)\n"
    "A font that is missing is drawn as blocks, with a warning.\n"
    "\n"
    "Exit status: 0 when all went well, 1 when --check found faults, 2 for a usage or file error.\n";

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

// Writes `bytes` to the file `name`; false when that fails.
bool write_all(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

// Draws the screen file `name` ("-" reads standard input) a piece at a time, so that no file is held
// whole, until its end or until the drawing budget runs out; false when it cannot be read.
bool draw_file(const std::string& name, tavolen::rip::Canvas& canvas) {
  std::ifstream file;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) return false;
  }
  std::istream& in = name == "-" ? std::cin : file;
  std::string piece(65536, '\0');
  while (!canvas.budget_spent() && in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    canvas.draw(std::string_view(piece).substr(0, static_cast<std::size_t>(in.gcount())));
  }
  canvas.finish();
  return !in.bad();
}

// Tells on standard error where the budget cut the picture of `name`, if it did.
void warn_if_cut(const std::string& name, const tavolen::rip::Canvas& canvas) {
  const std::string warning = canvas.budget_warning();
  if (!warning.empty()) std::cerr << "tavolen-ripview: warning: " << name << ": " << warning << '\n';
}

// Tells on standard error which fonts are drawn as blocks, once.
void warn_missing_fonts() {
  for (const std::string& warning : tavolen::rip::FontSet::installed().warnings) {
    std::cerr << "tavolen-ripview: warning: " << warning << '\n';
  }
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

// Draws or checks one screen file: [--check] SCREEN.RIP [PICTURE.PNG].
int view_screen(const std::vector<std::string>& names, bool check) {
  if (names.empty() || names.size() > 2 || (names.size() == 1 && !check)) {
    std::cerr << kUsage;
    return kTrouble;
  }
  std::string content;  // read whole only for the check, which looks at every line
  if (check && !read_all(names[0], content)) {
    std::cerr << "tavolen-ripview: cannot read " << names[0] << '\n';
    return kTrouble;
  }
  const std::size_t faults = check ? report_faults(tavolen::rip::screen_lines(content)) : 0;
  if (names.size() == 2) {
    warn_missing_fonts();
    tavolen::rip::Canvas canvas;
    if (check) {
      canvas.draw_screen(content);
    } else if (!draw_file(names[0], canvas)) {
      std::cerr << "tavolen-ripview: cannot read " << names[0] << '\n';
      return kTrouble;
    }
    warn_if_cut(names[0], canvas);
    if (!write_all(names[1], png_of(canvas))) {
      std::cerr << "tavolen-ripview: cannot write " << names[1] << '\n';
      return kTrouble;
    }
  }
  return faults == 0 ? kOk : kFaults;
}

// Writes the gallery of the node directory `dir` into `out`, running there as the door does.
int make_gallery(const std::string& dir, const std::string& out_name) {
  std::error_code code;
  const fs::path out = fs::absolute(out_name, code);
  fs::current_path(dir, code);
  if (code) {
    std::cerr << "tavolen-ripview: cannot enter " << dir << ": " << code.message() << '\n';
    return kTrouble;
  }
  warn_missing_fonts();
  const auto screens = tavolen::rip::send_node_screens();
  const auto notes = tavolen::rip::node_notes(screens);
  std::string error;
  if (!tavolen::rip::write_gallery(screens, notes, fs::current_path().filename().string(), out, error)) {
    std::cerr << "tavolen-ripview: " << error << '\n';
    return kTrouble;
  }
  std::cout << (out / "index.html").string() << '\n';
  return kOk;
}

// A file-name word for what the caller sent at a mark ("S", "Enter"), from its escaped text.
std::string key_word(const std::string& escaped) {
  if (escaped == "\\r") return "Enter";
  std::string word;
  for (const char c : escaped) {
    if (std::isalnum(static_cast<unsigned char>(c))) word += c;
  }
  return word.empty() ? "key" : word.substr(0, 16);
}

// Draws the stream as far as each mark and writes OUT/seen-NN-KEY.png, the screen in front of the
// caller when it sent KEY; a screen the same as the one before it (or blank at the start) is not
// written again. Prints each picture's path.
int draw_seen(const std::string& stream_name, const std::string& marks_name, const std::string& out_name) {
  std::string stream;
  std::string marks;
  if (!read_all(stream_name, stream) || !read_all(marks_name, marks)) {
    std::cerr << "tavolen-ripview: cannot read " << stream_name << " or " << marks_name << '\n';
    return kTrouble;
  }
  const fs::path out = out_name;
  std::error_code code;
  fs::create_directories(out, code);
  warn_missing_fonts();
  tavolen::rip::Canvas canvas;
  std::string last_picture = png_of(canvas);
  std::istringstream lines(marks);
  std::size_t drawn_to = 0;
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    std::size_t offset = 0;
    std::istringstream fields(line);
    std::string sent;
    if (!(fields >> offset >> sent) || offset < drawn_to || offset > stream.size()) continue;
    // The caller settles before it acts, so a mark falls between two lines of the stream. What came
    // since the last mark gets a drawing budget of its own.
    canvas.renew_budget();
    canvas.draw_screen(std::string_view(stream).substr(drawn_to, offset - drawn_to));
    drawn_to = offset;
    std::string picture = png_of(canvas);
    if (picture == last_picture) continue;
    last_picture = std::move(picture);
    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++count);
    const fs::path path = out / ("seen-" + std::string(number) + "-" + key_word(sent) + ".png");
    if (!write_all(path.string(), last_picture)) {
      std::cerr << "tavolen-ripview: cannot write " << path.string() << '\n';
      return kTrouble;
    }
    std::cout << path.string() << '\n';
  }
  warn_if_cut(stream_name, canvas);
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage << '\n' << kHelp;
    return kOk;
  }
  if (!args.empty() && args[0] == "--gallery") {
    if (args.size() != 3) {
      std::cerr << kUsage;
      return kTrouble;
    }
    return make_gallery(args[1], args[2]);
  }
  if (!args.empty() && args[0] == "--seen") {
    if (args.size() != 4) {
      std::cerr << kUsage;
      return kTrouble;
    }
    return draw_seen(args[1], args[2], args[3]);
  }
  bool check = false;
  std::vector<std::string> names;
  for (const std::string& arg : args) {
    if (arg == "--check") {
      check = true;
    } else {
      names.push_back(arg);
    }
  }
  return view_screen(names, check);
}
