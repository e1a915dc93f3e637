// The gallery of a node: every screen the door sends from a node directory, drawn as the caller sees
// it, on one HTML page that a browser opens from the file system.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pictures/fonts.h"
#include "pictures/rip_checker.h"
#include "platform/file_system.h"
#include "platform/font_files.h"

namespace tavolen::rip {

// The bytes the door sent for one screen, and what became of it.
struct SentScreen {
  std::string bytes;    // every byte the door sent, from the screen's form feed to its last line
  std::string failure;  // why the door could not send it all; empty when it did
};

// One of the twenty entries of FILELIST.DAT as the door shows it.
struct GalleryEntry {
  char letter = 'A';
  bool listed = false;       // FILELIST.DAT has a line for it
  std::string file_name;     // as the door resolves it
  std::string description;   // as the chooser shows it (the file name when the line has none)
  bool shown = false;        // the door found the file and sent it
  bool outside = false;      // the name leads outside the gallery directory: never opened, never drawn
  SentScreen screen;         // the file and the Enter prompt over it, as sent
};

// The screens the door sends in a node directory, produced by the door's own screen routines.
struct NodeScreens {
  std::string list_failure;  // why FILELIST.DAT could not be read in full; empty when it was
  SentScreen main_menu;
  SentScreen chooser;        // with the node's real labels
  SentScreen credits;        // with the Enter prompt
  std::array<GalleryEntry, 20> entries;
  std::vector<std::string> font_warnings;  // the fonts the pictures had to draw as blocks, and why
};

// Runs the door's screen routines over a simulated caller line in the current directory, reading
// FILELIST.DAT and the screen files as the door reads them: the main menu, the chooser, each entry
// chosen in turn with Enter after it, and the credits.
// Screen files are looked at and opened only through gallery_file_kind and open_gallery_file.
// The door reads its fonts from `fonts`, as it reads them from its platform.
NodeScreens send_node_screens(FileSystem& files, FontFiles& fonts);
// The same over the disk's files.
NodeScreens send_node_screens(FontFiles& fonts);

// One line to show beside an entry: a finding of the node check, graded as it grades it.
struct PageNote {
  std::string text;
  Severity severity = Severity::fault;
  PageNote(std::string line, Severity grade = Severity::fault) : text(std::move(line)), severity(grade) {}
  bool operator==(const PageNote&) const = default;
};

// Lines of text to show beside one entry (the node check's findings); by letter 'A' to 'T', and at
// index 0 the findings about the node as a whole.
using EntryNotes = std::array<std::vector<PageNote>, 21>;

// Writes OUT/index.html and a PNG picture for every screen that was sent; returns false and says why
// in `error` when OUT cannot be written. `title` names the node on the page. Each file is written new
// beside its place and renamed into it, and a symbolic link found in its place is refused, so that no
// file the link points at is ever written.
// The pictures draw their text with `fonts`.
bool write_gallery(const NodeScreens& screens, const EntryNotes& notes, const std::string& title,
                   const std::filesystem::path& out, const FontSet& fonts, std::string& error);

// `text` in the PC character set as HTML text: UTF-8, with & < > " and ' written as references.
std::string html_text(const std::string& text);

}  // namespace tavolen::rip
