#include "gallery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <set>
#include <sstream>

#include "platform/memory_platform.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/posix_file_system.h"
#include "platform/write_all.h"
#include "pictures/rip_canvas.h"
#include "pictures/picture_encoding.h"
#include "png_file.h"
#include "screens/credits_screen.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "session/door.h"
#include "startup/screen_list.h"
#include "terminal_pictures.h"

namespace tavolen::rip {

namespace {

// What the door sends last on each screen, for the simulated caller to answer after.
const std::string kMenuEnd = "RIP By Vorn\\!<>|#|#|#\r\n\r\n\r\n";
const std::string kChooserEnd = "!|w0000000000|#|#|#\r\n";
const std::string kEnterPromptEnd = "<>-=< Enter >=-<>^M|#|#|#\r\n";
const std::string kEnterPromptStart = "!|1K\r\n!|1K|1B00000207QA";

// The door over a simulated caller line and console, with the real files of the current directory.
struct SimulatedNode {
  memory::SimulatedClock clock;
  memory::SimulatedWorld world{clock};
  memory::SimulatedLineFactory lines{world};
  memory::SimulatedWaiter waiter{clock, world};
  memory::SimulatedKeyboard keyboard{world};
  memory::SimulatedSignals signals{world};
  memory::RecordingDisplay display;
  FileSystem& files;
  FontFiles& fonts;
  Platform platform{clock, waiter, lines, keyboard, display, files, signals, fonts};
  Door door{platform};

  // A caller on an open line with all the time in the world, the door reading `disk` and `font_files`.
  SimulatedNode(FileSystem& disk, FontFiles& font_files) : files(disk), fonts(font_files) {
    door.state.crlf = "\r\n";
    door.state.minutes_allowed = 30000;
    door.state.start_time = door.clock();
    door.state.activity_mark = door.clock();
    door.open_caller_port(PortRequest{.port = 1});
    door.set_carrier_watch(CarrierWatch::off);
  }

  // The caller sends `reply` once the door has sent `trigger`.
  void answer(const std::string& trigger, const std::string& reply) {
    world.reactions.push_back({trigger, reply, 0.5, std::nullopt, false, 0});
  }

  // Runs one step of the door's screens and takes what it sent; a failure or an end of the session is
  // kept as the reason the screen stopped.
  template <class Routine>
  SentScreen capture(Routine routine) {
    const std::size_t from = world.sent.size();
    SentScreen screen;
    try {
      routine();
    } catch (const RuntimeFailure& failure) {
      screen.failure = "the door fails with run-time error " + std::to_string(failure.number) +
                       (failure.detail.empty() ? "" : " (" + failure.detail + ")");
    } catch (const SessionEnd&) {
      screen.failure = "the session ends";
    } catch (const std::exception& problem) {  // the simulated line's own complaint, such as a door that spins
      screen.failure = std::string("the simulated caller gives up: ") + problem.what();
    }
    screen.bytes = world.sent.substr(from);
    return screen;
  }
};

// Reads FILELIST.DAT with the door's reader; the reason when it cannot read all twenty lines.
std::string read_list(Door& door) {
  try {
    read_screen_list(door);
  } catch (const RuntimeFailure& failure) {
    return failure.number == failure::input_past_end ? "FILELIST.DAT has fewer than 20 lines"
           : failure.number == failure::file_not_found
               ? "FILELIST.DAT is missing"
               : "FILELIST.DAT cannot be read: run-time error " + std::to_string(failure.number) +
                     (failure.detail.empty() ? "" : " (" + failure.detail + ")");
  }
  return "";
}

}  // namespace

NodeScreens send_node_screens(FontFiles& fonts) {
  PosixFileSystem files;
  return send_node_screens(files, fonts);
}

NodeScreens send_node_screens(FileSystem& files, FontFiles& fonts) {
  SimulatedNode node(files, fonts);
  Door& door = node.door;
  NodeScreens screens;
  screens.list_failure = read_list(door);
  for (int k = 1; k <= ScreenList::count; ++k) {
    GalleryEntry& entry = screens.entries[static_cast<std::size_t>(k - 1)];
    entry.letter = static_cast<char>('@' + k);
    entry.listed = !door.screen_list[k].file_name.empty();  // the reader never leaves a read name empty
  }
  node.answer(kMenuEnd, "S");
  screens.main_menu = node.capture([&] { main_menu(door); });
  node.answer(kChooserEnd, "A");
  screens.chooser = node.capture([&] { screen_chooser(door); });
  for (GalleryEntry& entry : screens.entries) {
    entry.file_name = door.screen_list[entry.letter - '@'].file_name;
    entry.description = door.screen_list[entry.letter - '@'].description;
    if (!entry.listed) continue;
    door.command_key = std::string(1, entry.letter);
    const FileKind kind = node.files.gallery_file_kind(entry.file_name);
    entry.outside = kind == FileKind::outside;
    if (entry.outside) continue;  // never opened, whatever the door's own look at it would say
    entry.shown = kind == FileKind::normal;
    if (entry.shown) node.answer(kEnterPromptEnd, "\r");
    entry.screen = node.capture([&] { show_chosen_screen(door); });
  }
  node.answer(kEnterPromptEnd, "\r");
  screens.credits = node.capture([&] { credits_screen(door); });
  screens.font_warnings = FontSet::load(fonts).warnings;
  return screens;
}

std::string html_text(const std::string& text) {
  std::string out;
  for (const char c : cp437_to_utf8(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// A picture on the page: its file in OUT and what it shows.
struct Picture {
  std::string file;
  std::string caption;
};

// The canvas after drawing `screen` on top of `before`.
Canvas drawn(const Canvas& before, const SentScreen& screen) {
  Canvas canvas = before;
  canvas.draw_screen(screen.bytes);  // read as it comes, no further than the budget goes
  return canvas;
}

// An <img> of a picture, sized as the screen is.
std::string image(const std::string& file, const std::string& alt) {
  return "<img src=\"" + file + "\" width=\"640\" height=\"350\" alt=\"" + alt + "\">";
}

// The file of an entry's picture as block art, and a link to it for the entry's part of the page.
std::string block_art_file(char letter) { return "entry-" + std::string(1, letter) + "-blocks.png"; }
std::string block_art_link(char letter) {
  return "<p class=\"file\"><a href=\"" + block_art_file(letter) +
         "\">As block art</a>: what a caller without RIPscrip sees, in CP437 with the PC font.</p>\n";
}

// The PNG of a canvas's block art as an ANSI-BBS terminal shows it.
std::string block_art_png(const Canvas& canvas, const FontSet& fonts) {
  const auto& font = fonts.bitmap;
  return png_of_text_screen(read_ansi_screen(block_art(canvas, BlockCharset::cp437), false), font ? &*font : nullptr);
}

// The findings of one grade as a list, under a heading when `heading` is not empty.
std::string graded_html(const std::vector<PageNote>& notes, Severity severity, const char* css, const char* heading) {
  std::string items;
  for (const PageNote& note : notes) {
    if (note.severity == severity) items += "<li>" + html_text(note.text) + "</li>\n";
  }
  if (items.empty()) return "";
  return std::string(*heading ? std::string("<p class=\"") + css + "\">" + heading + "</p>\n" : "") + "<ul class=\"" +
         css + "\">\n" + items + "</ul>\n";
}

// The faults, then the notes apart, or a line that there are none.
std::string notes_html(const std::vector<PageNote>& notes) {
  if (notes.empty()) return "<p class=\"clean\">The node check finds nothing here.</p>\n";
  return graded_html(notes, Severity::fault, "findings", "") +
         graded_html(notes, Severity::note, "notes",
                     "Notes (outside the RIPscrip 1.54 letter, but drawn right by terminals such as SyncTERM and RIPtermJS):");
}

// An entry's screen drawn once on top of `before`: the picture with its Enter prompt, and whether the
// screen leaves the screen black before that prompt, though it sent RIPscrip commands (it ended by
// clearing itself, and the caller saw its picture only while it was drawn). A drawing fed in pieces is
// the drawing of the whole, so the screen is read once up to its prompt and not again for each answer.
struct EntryDrawing {
  Canvas picture;
  bool black = false;
};
EntryDrawing draw_entry(const Canvas& before, const SentScreen& screen) {
  const std::size_t prompt = std::min(screen.bytes.rfind(kEnterPromptStart), screen.bytes.size());
  const std::string_view file = std::string_view(screen.bytes).substr(0, prompt);
  EntryDrawing out{before};
  out.picture.draw(file);
  if (file.find("\n!|", file.find("!|*") + 3) != std::string_view::npos) {  // it draws something
    Canvas until_prompt = out.picture;
    until_prompt.finish();
    const std::vector<std::uint8_t>& pixels = until_prompt.pixels();
    out.black = std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p == 0; });
  }
  out.picture.draw(std::string_view(screen.bytes).substr(prompt));
  out.picture.finish();
  return out;
}

// The part of the page for one entry: its picture, or why there is none, with the findings beside it.
// `black` tells that the picture is black because the screen cleared itself at its end.
std::string entry_html(const GalleryEntry& entry, const std::vector<PageNote>& notes, bool black) {
  const std::string letter(1, entry.letter);
  std::string shot;
  if (!entry.listed) {
    shot = "<p class=\"missing\">FILELIST.DAT has no line for this entry.</p>\n";
  } else if (entry.outside) {
    shot = "<p class=\"missing\">No picture: the name leads outside the gallery directory, so the door never opens "
           "it and shows the chooser again.</p>\n";
  } else if (!entry.shown) {
    shot = "<p class=\"missing\">No picture: the door finds no normal file of this name and shows the chooser again.</p>\n";
  } else {
    shot = image("entry-" + letter + ".png", "Screen " + letter + ": " + html_text(entry.description)) + "\n" +
           block_art_link(entry.letter);
    if (black) {
      shot += "<p class=\"why\">The picture is black because the screen ends by clearing itself: a caller sees "
              "it only while it is being drawn.</p>\n";
    }
  }
  std::string about =
      entry.listed ? "<p class=\"file\">File: <code>" + html_text(entry.file_name) + "</code></p>\n" : "";
  if (!entry.screen.failure.empty()) {
    about += "<p class=\"missing\">The screen stops: " + html_text(entry.screen.failure) + ".</p>\n";
  }
  return "<article class=\"entry\" id=\"entry-" + letter + "\">\n<h3>(" + letter + ") " +
         html_text(entry.description) + "</h3>\n<div class=\"row\">\n<div class=\"shot\">\n" + shot +
         "</div>\n<div class=\"notes\">\n" + about + notes_html(notes) + "</div>\n</div>\n</article>\n";
}

// The page's style: the pictures at their size, entries side by side where the window is wide.
constexpr const char* kStyle =
    "body{font-family:sans-serif;background:#202020;color:#e0e0e0;margin:1em}"
    "img{display:block;image-rendering:pixelated;border:1px solid #555}"
    "figure{display:inline-block;margin:0 1em 1em 0}"
    ".entry{margin:0 0 1.5em 0}.row{display:flex;gap:1em;align-items:flex-start}.shot{flex:0 0 642px}"
    ".missing{color:#ff8080}.findings{color:#ffd070}.notes{color:#a0a0a0}.clean{color:#80d080}.why{color:#c0c0c0}"
    "code{color:#a0d0ff}";

// Writes `bytes` as the file `name` in `out`: to a new file beside it, then renamed into its place, so
// that a link planted as the file is replaced, never followed. A symbolic link in the file's place is
// refused. False, with the reason in `error`, when that fails.
bool write_beside(const std::filesystem::path& out, const std::string& name, const std::string& bytes,
                  std::string& error) {
  const std::filesystem::path target = out / name;
  struct stat info{};
  if (::lstat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = target.string() + (S_ISLNK(info.st_mode) ? " is a symbolic link" : " is not a plain file") +
            ": the gallery writes no file through it; remove it and run again";
    return false;
  }
  std::string temporary = (out / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());  // a new file of its own, never an existing one or a link
  if (fd < 0) {
    error = "cannot write a new file in " + out.string() + ": " + std::strerror(errno);
    return false;
  }
  int saved = ::fchmod(fd, 0644) == 0 ? write_all(fd, bytes) : errno;
  if (::close(fd) != 0 && saved == 0) saved = errno;
  const bool written = saved == 0;
  if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = "cannot write " + target.string() + ": " + std::strerror(written ? errno : saved);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The summary of the findings on the page, counted once each however many entries show them.
std::string summary_html(const EntryNotes& notes) {
  std::set<std::string> faults;
  std::set<std::string> graded_notes;
  for (const std::vector<PageNote>& list : notes) {
    for (const PageNote& note : list) (note.severity == Severity::fault ? faults : graded_notes).insert(note.text);
  }
  const auto counted = [](std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  if (faults.empty() && graded_notes.empty()) return "<p class=\"clean\">The node check finds nothing wrong.</p>\n";
  const std::string notes_words = counted(graded_notes.size(), "note");
  if (faults.empty()) {
    return "<p class=\"clean\">The node check finds no faults; " + notes_words +
           " below are outside the RIPscrip 1.54 letter but drawn right.</p>\n";
  }
  return "<p class=\"findings\">The node check finds " + counted(faults.size(), "fault") +
         (graded_notes.empty() ? "" : " and " + notes_words) + ", shown beside the entries they belong to.</p>\n";
}

// A warning for each font the pictures had to draw as blocks.
std::string fonts_html(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return "";
  std::string html = "<p class=\"missing\">Some labels below are drawn as blocks: a font was missing "
                     "(install console-setup-linux and hershey-fonts-data).</p>\n<ul class=\"missing\">\n";
  for (const std::string& warning : warnings) html += "<li>" + html_text(warning) + "</li>\n";
  return html + "</ul>\n";
}

}  // namespace

bool write_gallery(const NodeScreens& screens, const EntryNotes& notes, const std::string& title,
                   const std::filesystem::path& out, const FontSet& fonts, std::string& error) {
  std::error_code code;
  std::filesystem::create_directories(out, code);
  if (code) {
    error = "cannot create the folder " + out.string() + ": " + code.message();
    return false;
  }
  const Canvas fresh(fonts);
  const Canvas menu = drawn(fresh, screens.main_menu);
  const Canvas chooser = drawn(menu, screens.chooser);
  std::vector<std::pair<std::string, std::string>> files = {
      {"main-menu.png", png_of(menu)}, {"chooser.png", png_of(chooser)}, {"credits.png", png_of(drawn(menu, screens.credits))}};
  std::array<bool, 20> black{};
  std::vector<std::pair<std::string, std::string>> block_arts;
  for (const GalleryEntry& entry : screens.entries) {
    if (!entry.shown) continue;
    const EntryDrawing drawing = draw_entry(chooser, entry.screen);
    files.emplace_back("entry-" + std::string(1, entry.letter) + ".png", png_of(drawing.picture));
    black[static_cast<std::size_t>(entry.letter - 'A')] = drawing.black;
    block_arts.emplace_back(block_art_file(entry.letter), block_art_png(drawing.picture, fonts));
  }
  files.insert(files.end(), block_arts.begin(), block_arts.end());
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Gallery of "
       << html_text(title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n<h1>Gallery of "
       << html_text(title) << "</h1>\n<p>Every screen as the door sends it to a caller, drawn by tavolen-ripview "
       << "(the stroke fonts are stand-ins, so labels may look a little narrower or wider on a caller's terminal).</p>\n"
       << "<section id=\"node\">\n<h2>The node</h2>\n";
  if (!screens.list_failure.empty()) {
    page << "<p class=\"missing\">" << html_text(screens.list_failure)
         << ": the door stops at its start. The chooser below shows the lines that could be read.</p>\n";
  }
  page << fonts_html(screens.font_warnings) << summary_html(notes);
  if (!notes[0].empty()) page << notes_html(notes[0]);
  page << "</section>\n<section id=\"screens\">\n<h2>The door's screens</h2>\n";
  const std::array<Picture, 3> own = {{{"main-menu.png", "Main menu"},
                                       {"chooser.png", "Chooser with this node's labels"},
                                       {"credits.png", "Credits with the Enter prompt"}}};
  for (const Picture& picture : own) {
    page << "<figure>" << image(picture.file, picture.caption) << "<figcaption>" << picture.caption
         << "</figcaption></figure>\n";
  }
  page << "</section>\n<section id=\"entries\">\n<h2>The twenty screens, each with the Enter prompt over it</h2>\n";
  for (const GalleryEntry& entry : screens.entries) {
    page << entry_html(entry, notes[static_cast<std::size_t>(entry.letter - '@')],
                       black[static_cast<std::size_t>(entry.letter - 'A')]);
  }
  page << "</section>\n</body>\n</html>\n";
  files.emplace_back("index.html", page.str());
  for (const auto& [name, bytes] : files) {
    if (!write_beside(out, name, bytes, error)) return false;
  }
  return true;
}

}  // namespace tavolen::rip
