// The gallery of a node: every screen the door sends from a node directory, drawn as the caller sees
// it, on one HTML page that a browser opens from the file system.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
  SentScreen screen;         // the file and the Enter prompt over it, as sent
};

// The screens the door sends in a node directory, produced by the door's own screen routines.
struct NodeScreens {
  std::string list_failure;  // why FILELIST.DAT could not be read in full; empty when it was
  SentScreen main_menu;
  SentScreen chooser;        // with the node's real labels
  SentScreen credits;        // with the Enter prompt
  std::array<GalleryEntry, 20> entries;
};

// Runs the door's screen routines over a simulated caller line in the current directory, reading
// FILELIST.DAT and the screen files as the door reads them: the main menu, the chooser, each entry
// chosen in turn with Enter after it, and the credits.
NodeScreens send_node_screens();

// Lines of text to show beside one entry (the node check's findings); by letter 'A' to 'T', and at
// index 0 the findings about the node as a whole.
using EntryNotes = std::array<std::vector<std::string>, 21>;

// Writes OUT/index.html and a PNG picture for every screen that was sent; returns false and says why
// in `error` when OUT cannot be written. `title` names the node on the page.
bool write_gallery(const NodeScreens& screens, const EntryNotes& notes, const std::string& title,
                   const std::filesystem::path& out, std::string& error);

// `text` in the PC character set as HTML text: UTF-8, with & < > " and ' written as references.
std::string html_text(const std::string& text);

}  // namespace tavolen::rip
