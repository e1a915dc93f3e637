// tavolen-ripview: the sysop's view of RIPscrip screens without a RIPscrip terminal. Draws a screen file
// into a 640 by 350 PNG picture, lists the lines that a RIPscrip 1.54 terminal would not read as
// written, draws the whole gallery of a node directory as the door sends it, and draws what a recorded
// caller saw.
// Exit status: 0 when all went well, 1 when --check found faults or --gallery a node the door cannot start
// in, 2 for a usage or file error.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "check/make_list.h"
#include "platform/memory_platform.h"
#include "gallery.h"
#include "node_notes.h"
#include "platform/posix_file_system.h"
#include "pictures/rip_canvas.h"
#include "png_file.h"
#include "pictures/rip_checker.h"
#include "terminal_pictures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kOk = 0;
constexpr int kFaults = 1;
constexpr int kTrouble = 2;

constexpr const char* kUsage =
    "usage: tavolen-ripview [--check] SCREEN.RIP [PICTURE.PNG]\n"
    "       tavolen-ripview --gallery NODE-DIR OUT-DIR\n"
    "       tavolen-ripview --seen STREAM MARKS OUT-DIR\n"
    "       tavolen-ripview --sixel STREAM PICTURE.PNG\n"
    "       tavolen-ripview --block-art ART PICTURE.PNG\n"
    "       tavolen-ripview --kitty STREAM PICTURE.PNG\n"
    "       tavolen-ripview --help\n";

constexpr const char* kHelp =
    "Draws RIPscrip screens as a caller's terminal would, into 640 by 350 PNG pictures.\n"
    "\n"
    "  SCREEN.RIP PICTURE.PNG     draws the screen file (\"-\" reads standard input)\n"
    "  --check SCREEN.RIP         checks the screen as tavolen --check checks a gallery's screens: first\n"
    "                             the faults (lines a terminal draws wrong or not at all, lines that\n"
    "                             end in LF alone under a continued command), then the notes apart\n"
    "                             (outside the RIPscrip 1.54 letter, drawn right by SyncTERM and\n"
    "                             RIPtermJS); with PICTURE.PNG it draws the screen too\n"
    "  --gallery NODE-DIR OUT-DIR runs the door's screens in NODE-DIR as the door would (FILELIST.DAT\n"
    "                             and the screen files it names) and writes OUT-DIR/index.html with\n"
    "                             pictures of the main menu, the chooser, the credits and each of the\n"
    "                             twenty entries with the Enter prompt over it, and the node check's\n"
    "                             faults and notes beside each entry. The page needs no server. Each\n"
    "                             file is written new and renamed into place; a link in its place is\n"
    "                             refused. A screen name that leads outside NODE-DIR is never drawn.\n"
    "  --seen STREAM MARKS OUT-DIR  draws what a recorded caller saw each time it pressed a key: STREAM\n"
    "                             holds the bytes the door sent (tavolen-caller --record), MARKS one line\n"
    "                             per key with the stream offset first (tavolen-caller --marks); writes\n"
    "                             OUT-DIR/seen-NN-KEY.png, the screen in front of the caller as it sent KEY\n"
    "  --sixel STREAM PICTURE.PNG decodes the first sixel picture in STREAM (what a caller without\n"
    "                             RIPscrip was sent) with libsixel and writes it as it came\n"
    "  --block-art ART PICTURE.PNG  draws ANSI text such as block art (CP437, or UTF-8 when ART reads as\n"
    "                             UTF-8) as an 80 by 24 terminal shows it, with the PC font, 640 by 384\n"
    "  --kitty STREAM PICTURE.PNG writes the PNG picture that the first kitty graphics picture in STREAM\n"
    "                             carries (what a caller in kitty was sent)\n"
    "\n"
    "Fonts, read at run time from Debian's packages:\n"
    "  font 0      the PC's 8x8 characters of console-setup-linux's /usr/share/consolefonts/Uni2-VGA8.psf.gz\n"
    "              (or the PSF file named by TAVOLEN_CONSOLE_FONT)\n"
    "  fonts 1-10  Hershey stroke fonts of hershey-fonts-data in /usr/share/hershey-fonts\n"
    "              (or the directory named by TAVOLEN_HERSHEY_DIR)\n"
    "A font that is missing is drawn as blocks, with a warning.\n"
    "\n"
    "Exit status: 0 when all went well (notes alone included), 1 when --check found faults or --gallery\n"
    "a node the door cannot start in (no FILELIST.DAT, or one it cannot read), 2 for a usage or file error.\n";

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
  if (!warning.empty()) {
    std::cerr << "tavolen-ripview: warning: " << tavolen::escaped_for_terminal(name) << ": " << warning << '\n';
  }
}

// Reads the fonts from `font_files` and tells on standard error which of them are drawn as blocks.
tavolen::rip::FontSet fonts_warned(tavolen::FontFiles& font_files) {
  tavolen::rip::FontSet fonts = tavolen::rip::FontSet::load(font_files);
  for (const std::string& warning : fonts.warnings) {
    std::cerr << "tavolen-ripview: warning: " << tavolen::escaped_for_terminal(warning) << '\n';
  }
  return fonts;
}

// Prints the findings of a screen file, faults first and the notes apart, each escaped so that no
// control byte reaches the terminal; returns how many faults there were. Standard input ("-") is read
// as a file in memory.
std::size_t report_faults(const std::string& name, const std::string& content) {
  tavolen::memory::MemoryFileSystem memory;
  tavolen::PosixFileSystem disk;
  tavolen::FileSystem* files = &disk;
  if (name == "-") {
    memory.add("-", content);
    files = &memory;
  }
  const std::vector<tavolen::NodeFinding> findings = tavolen::check_screen(*files, name);
  std::cout << tavolen::findings_report(findings);
  return static_cast<std::size_t>(std::count_if(findings.begin(), findings.end(), [](const tavolen::NodeFinding& finding) {
    return finding.severity == tavolen::Severity::fault;
  }));
}

// What stands in the way of reading `name` without waiting or without end: empty for a plain file (or
// standard input), else why it is not read at all.
std::string not_plain(const std::string& name) {
  struct stat info{};
  if (name == "-") return "";
  if (::stat(name.c_str(), &info) != 0) return "cannot read " + tavolen::escaped_for_terminal(name);
  if (S_ISREG(info.st_mode)) return "";
  return tavolen::escaped_for_terminal(name) + (S_ISDIR(info.st_mode) ? " is a directory" : " is not a plain file (a FIFO, a device or a socket)") +
         ": not read";
}

// Draws or checks one screen file: [--check] SCREEN.RIP [PICTURE.PNG].
int view_screen(const std::vector<std::string>& names, bool check, tavolen::FontFiles& font_files) {
  if (names.empty() || names.size() > 2 || (names.size() == 1 && !check)) {
    std::cerr << kUsage;
    return kTrouble;
  }
  if (const std::string problem = not_plain(names[0]); !problem.empty()) {
    std::cerr << "tavolen-ripview: " << problem << '\n';
    return check && problem.ends_with(": not read") ? kFaults : kTrouble;
  }
  std::string content;  // read whole only for the check, which looks at every line
  if (check && !read_all(names[0], content)) {
    std::cerr << "tavolen-ripview: cannot read " << tavolen::escaped_for_terminal(names[0]) << '\n';
    return kTrouble;
  }
  const std::size_t faults = check ? report_faults(names[0], content) : 0;
  if (names.size() == 2) {
    const tavolen::rip::FontSet fonts = fonts_warned(font_files);
    tavolen::rip::Canvas canvas(fonts);
    if (check) {
      canvas.draw_screen(content);
    } else if (!draw_file(names[0], canvas)) {
      std::cerr << "tavolen-ripview: cannot read " << tavolen::escaped_for_terminal(names[0]) << '\n';
      return kTrouble;
    }
    warn_if_cut(names[0], canvas);
    if (!write_all(names[1], png_of(canvas))) {
      std::cerr << "tavolen-ripview: cannot write " << tavolen::escaped_for_terminal(names[1]) << '\n';
      return kTrouble;
    }
  }
  return faults == 0 ? kOk : kFaults;
}

// Why the working directory is no node directory the gallery can be made of: no FILELIST.DAT (perhaps
// the drop-file directory was given), or one that is not a plain file; empty when FILELIST.DAT is there.
std::string no_screen_list(const std::string& dir) {
  tavolen::PosixFileSystem files;
  const tavolen::FileKind kind = files.file_kind("FILELIST.DAT");
  const std::string shown = tavolen::escaped_for_terminal(dir);
  if (kind == tavolen::FileKind::normal) return "";
  if (kind == tavolen::FileKind::missing) {
    const bool drop_dir = files.file_kind("DOOR.SYS") != tavolen::FileKind::missing;
    if (drop_dir) {
      return shown + " has no FILELIST.DAT, but a DOOR.SYS: that is the drop-file directory; give the door's "
                     "directory, where FILELIST.DAT and the screens are";
    }
    const std::size_t screens = tavolen::find_gallery_screens(files).screens.size();
    if (screens == 0) return shown + " has no FILELIST.DAT: give the door's directory, where FILELIST.DAT and the screens are";
    return shown + " has no FILELIST.DAT; to make it from the " + std::to_string(screens) + " screens there (" +
           std::to_string(std::min(screens, tavolen::listed_screens)) + " fit the chooser), each button labelled by "
           "its SAUCE title or file name: tavolen --make-list " + shown;
  }
  return shown + "/FILELIST.DAT is not a plain file (a directory, a FIFO or a device): the door cannot read it";
}

// Writes the gallery of the node directory `dir` into `out`, running there as the door does.
int make_gallery(const std::string& dir, const std::string& out_name, tavolen::FontFiles& font_files) {
  std::error_code code;
  const fs::path out = fs::absolute(out_name, code);
  fs::current_path(dir, code);
  if (code) {
    std::cerr << "tavolen-ripview: cannot enter " << tavolen::escaped_for_terminal(dir) << ": " << code.message() << '\n';
    return kTrouble;
  }
  if (const std::string problem = no_screen_list(dir); !problem.empty()) {
    std::cerr << "tavolen-ripview: " << problem << '\n';
    return kFaults;
  }
  const tavolen::rip::FontSet fonts = fonts_warned(font_files);  // from here, as the door reads them
  const auto screens = tavolen::rip::send_node_screens(font_files);
  const auto notes = tavolen::rip::node_notes(screens);
  std::string error;
  if (!tavolen::rip::write_gallery(screens, notes, fs::current_path().filename().string(), out, fonts, error)) {
    std::cerr << "tavolen-ripview: " << tavolen::escaped_for_terminal(error) << '\n';
    return kTrouble;
  }
  std::cout << tavolen::escaped_for_terminal((out / "index.html").string()) << '\n';
  if (!screens.list_failure.empty()) {
    std::cerr << "tavolen-ripview: " << tavolen::escaped_for_terminal(screens.list_failure)
              << ": the door stops at its start (the page shows what could be read)\n";
    return kFaults;
  }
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
int draw_seen(const std::string& stream_name, const std::string& marks_name, const std::string& out_name,
              tavolen::FontFiles& font_files) {
  std::string stream;
  std::string marks;
  if (!read_all(stream_name, stream) || !read_all(marks_name, marks)) {
    std::cerr << "tavolen-ripview: cannot read " << tavolen::escaped_for_terminal(stream_name) << " or "
              << tavolen::escaped_for_terminal(marks_name) << '\n';
    return kTrouble;
  }
  const fs::path out = out_name;
  std::error_code code;
  fs::create_directories(out, code);
  if (code) {
    std::cerr << "tavolen-ripview: cannot create the folder " << tavolen::escaped_for_terminal(out.string()) << ": "
              << code.message() << '\n';
    return kTrouble;
  }
  const tavolen::rip::FontSet fonts = fonts_warned(font_files);
  tavolen::rip::Canvas canvas(fonts);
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
      std::cerr << "tavolen-ripview: cannot write " << tavolen::escaped_for_terminal(path.string()) << '\n';
      return kTrouble;
    }
    std::cout << tavolen::escaped_for_terminal(path.string()) << '\n';
  }
  warn_if_cut(stream_name, canvas);
  return kOk;
}

// Writes a picture made from the bytes of one file: --sixel, --kitty or --block-art.
int draw_terminal_picture(const std::string& option, const std::string& in_name, const std::string& out_name,
                          tavolen::FontFiles& font_files) {
  std::string bytes;
  if (!read_all(in_name, bytes)) {
    std::cerr << "tavolen-ripview: cannot read " << tavolen::escaped_for_terminal(in_name) << '\n';
    return kTrouble;
  }
  std::string error;
  std::optional<std::string> picture;
  if (option == "--sixel") {
    const auto decoded = tavolen::rip::decode_sixel(bytes, error);
    if (decoded) picture = tavolen::rip::png_of_sixel(*decoded, error);
  } else if (option == "--kitty") {
    picture = tavolen::rip::kitty_png(bytes, error);
  } else {
    const tavolen::rip::FontSet fonts = fonts_warned(font_files);
    const auto& font = fonts.bitmap;
    const auto screen = tavolen::rip::read_ansi_screen(bytes, tavolen::rip::looks_like_utf8(bytes));
    picture = tavolen::rip::png_of_text_screen(screen, font ? &*font : nullptr);
  }
  if (!picture) {
    std::cerr << "tavolen-ripview: " << tavolen::escaped_for_terminal(in_name) << ": " << tavolen::escaped_for_terminal(error) << '\n';
    return kTrouble;
  }
  if (!write_all(out_name, *picture)) {
    std::cerr << "tavolen-ripview: cannot write " << tavolen::escaped_for_terminal(out_name) << '\n';
    return kTrouble;
  }
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tavolen::DiskFontFiles font_files;  // where the settings put the fonts; read where a picture needs them
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage << '\n' << kHelp;
    return kOk;
  }
  if (!args.empty() && args[0] == "--gallery") {
    if (args.size() != 3) {
      std::cerr << kUsage;
      return kTrouble;
    }
    return make_gallery(args[1], args[2], font_files);
  }
  if (!args.empty() && args[0] == "--seen") {
    if (args.size() != 4) {
      std::cerr << kUsage;
      return kTrouble;
    }
    return draw_seen(args[1], args[2], args[3], font_files);
  }
  if (!args.empty() && (args[0] == "--sixel" || args[0] == "--block-art" || args[0] == "--kitty")) {
    if (args.size() != 3) {
      std::cerr << kUsage;
      return kTrouble;
    }
    return draw_terminal_picture(args[0], args[1], args[2], font_files);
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
  return view_screen(names, check, font_files);
}
