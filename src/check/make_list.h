// The screen list made from the screens at hand: FILELIST.DAT for up to twenty screens of a gallery,
// each labelled by its SAUCE title (and author) or its file name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pictures/sauce_record.h"
#include "platform/file_system.h"
#include "session/session_state.h"

namespace tavolen {

// A screen of the gallery as the list maker found it: its file name as the directory spells it, and the
// SAUCE record at its end, if it has one.
struct ListedScreen {
  std::string file_name;
  std::optional<SauceRecord> sauce;
  bool operator==(const ListedScreen&) const = default;
};

// The description of entry k for `screen` as FILELIST.DAT holds it: "TITLE by AUTHOR" where that fits
// the button whole, else the title, else the file name without its extension, cut to what fits after
// "(A) " and with RIPscrip's special characters escaped ("K!LIGHT" -> "K\!LIGHT"), so that the node
// check finds nothing wrong with the button.
Text screen_label(int k, const ListedScreen& screen);

// FILELIST.DAT for the first twenty of `screens` in their order: the name in columns 1 to 13, the
// description from column 15, blank entries after the last screen, every line ended by CR LF.
std::string screen_list_bytes(const std::vector<ListedScreen>& screens);

// The screens the list maker takes and what it passed over, with the reason, for the sysop.
struct GalleryScreens {
  std::vector<ListedScreen> screens;
  std::vector<std::string> passed_over;  // "LONGFILENAME.RIP: its name is longer than the 13 columns ..."
};

// The screens of the working directory, in byte order of their names: every regular, visible file whose
// name ends in ".RIP" (any case) and fits the 13 columns of a name. Each is opened through the gallery
// opens and only its last bytes are read, for its SAUCE record.
GalleryScreens find_gallery_screens(FileSystem& files);

// The screens `names` in that order, each of which must be a regular file of the working directory
// whose name fits the 13 columns; raises failure 53 for one that is not, naming it and why.
GalleryScreens named_gallery_screens(FileSystem& files, const std::vector<std::string>& names);

// How many screens the chooser holds; the ones past them are passed over.
constexpr std::size_t listed_screens = static_cast<std::size_t>(ScreenList::count);

}  // namespace tavolen
