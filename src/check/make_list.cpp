#include "check/make_list.h"

#include <algorithm>

#include "check/node_check.h"
#include "screens/screen_chooser.h"
#include "platform/failure.h"
#include "startup/screen_list.h"

namespace tavolen {

namespace {

constexpr std::size_t name_width = 13;  // columns 1 to 13 hold the file name

// `text` as one line of label: control bytes become blanks, "<>" (which would end the button's
// label field) gets a blank inside, and the blanks at either end go.
std::string clean_label(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '>' && !out.empty() && out.back() == '<') out += ' ';
    out += byte < 32 || byte == 127 ? ' ' : c;
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// `label` with each character RIPscrip reads as a command or an escape behind a backslash.
Text escaped_label(std::string_view label) {
  Text out;
  for (const char c : label) {
    if (c == '\\' || c == '!' || c == '|') out += '\\';
    out += c;
  }
  return out;
}

// The file name without its last extension: "SUNSET.RIP" -> "SUNSET".
std::string name_stem(const std::string& file_name) {
  const std::size_t dot = file_name.rfind('.');
  return dot == 0 || dot == std::string::npos ? file_name : file_name.substr(0, dot);
}

// True when the door's reader of FILELIST.DAT takes `description` back whole from its columns.
bool reads_back(const Text& description) {
  Text line = "X";
  line.resize(name_width + 1, ' ');
  return screen_entry_from(line + description).description == description;
}

// The longest start of `label` (blanks at its end trimmed) that, escaped, makes a sound button for
// entry k; empty when not even one character does.
Text fitted(int k, const std::string& label, bool whole_only) {
  const std::size_t longest = std::min(label.size(), static_cast<std::size_t>(label_room));
  if (whole_only && longest < label.size()) return {};
  for (std::size_t size = longest; size > 0; --size) {
    const std::string cut = clean_label(label.substr(0, size));
    if (cut.empty()) break;
    const Text escaped = escaped_label(cut);
    if (reads_back(escaped) && label_fits_button(k, escaped)) return escaped;
    if (whole_only) break;
  }
  return {};
}

// Why `name` cannot stand in the list, or empty when it can.
std::string unlistable_reason(const std::string& name) {
  if (name.size() > name_width) {
    return "its name is longer than the 13 columns FILELIST.DAT gives a name; rename it (8.3, such as "
           "NAME.RIP) to offer it";
  }
  const bool plain = std::ranges::all_of(name, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 32 && byte != 127;
  });
  if (!plain) return "its name holds a blank or a control character, which FILELIST.DAT cannot hold";
  return {};
}

// True when the name ends in ".RIP" in any case.
bool screen_name(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  for (char& c : extension) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return extension == ".RIP";
}

// The screen `name` with its SAUCE record, read from its last bytes.
ListedScreen listed_screen(FileSystem& files, const std::string& name) {
  const std::unique_ptr<ReadableFile> file = files.open_gallery_file(name);
  return {name, read_sauce_record(file->read_tail(sauce_tail_size))};
}

// What a gallery file that is not a regular file is, for the sysop.
std::string unlisted_kind_words(FileKind kind) {
  switch (kind) {
    case FileKind::missing: return "it is not in the gallery directory";
    case FileKind::hidden: return "it is a hidden file";
    case FileKind::directory: return "it is a directory";
    case FileKind::other: return "it is no regular file (a FIFO, a device or a socket)";
    case FileKind::outside: return "it leads outside the gallery directory";
    case FileKind::normal: break;
  }
  return {};
}

// Moves the screens past the twentieth to the passed-over ones.
void keep_twenty(GalleryScreens& found) {
  for (std::size_t i = listed_screens; i < found.screens.size(); ++i) {
    found.passed_over.push_back(found.screens[i].file_name + ": the chooser holds twenty screens");
  }
  if (found.screens.size() > listed_screens) found.screens.resize(listed_screens);
}

}  // namespace

Text screen_label(int k, const ListedScreen& screen) {
  std::vector<std::pair<std::string, bool>> candidates;  // the label, and whether it must fit whole
  if (screen.sauce && !clean_label(screen.sauce->title).empty()) {
    const std::string title = clean_label(screen.sauce->title);
    const std::string author = clean_label(screen.sauce->author);
    if (!author.empty()) candidates.emplace_back(title + " by " + author, true);
    candidates.emplace_back(title, false);
  }
  candidates.emplace_back(name_stem(screen.file_name), false);
  for (const auto& [label, whole_only] : candidates) {
    if (Text text = fitted(k, label, whole_only); !text.empty()) return text;
  }
  return {};  // the chooser shows the file name then
}

std::string screen_list_bytes(const std::vector<ListedScreen>& screens) {
  std::string out;
  for (std::size_t i = 0; i < listed_screens; ++i) {
    if (i < screens.size()) {
      std::string line = screens[i].file_name;
      line.resize(name_width + 1, ' ');
      line += screen_label(static_cast<int>(i) + 1, screens[i]);
      out += line.substr(0, line.find_last_not_of(' ') + 1);
    }
    out += "\r\n";
  }
  return out;
}

GalleryScreens find_gallery_screens(FileSystem& files) {
  GalleryScreens found;
  for (const std::string& name : files.gallery_entries()) {
    if (!screen_name(name)) continue;
    // A backslash parts the DOS name into folders: no gallery open finds such a file by its name.
    if (name.find('\\') != std::string::npos) {
      found.passed_over.push_back(name + ": its name holds a backslash, which the door reads as a folder's end; "
                                         "rename it to offer it");
      continue;
    }
    if (files.gallery_file_kind(name) != FileKind::normal) continue;
    if (const std::string reason = unlistable_reason(name); !reason.empty()) {
      found.passed_over.push_back(name + ": " + reason);
      continue;
    }
    found.screens.push_back(listed_screen(files, name));
  }
  keep_twenty(found);
  return found;
}

GalleryScreens named_gallery_screens(FileSystem& files, const std::vector<std::string>& names) {
  GalleryScreens found;
  for (const std::string& name : names) {
    const FileKind kind = files.gallery_file_kind(name);
    std::string reason = kind == FileKind::normal ? unlistable_reason(name) : unlisted_kind_words(kind);
    if (!reason.empty()) raise_failure(failure::file_not_found, reason, name);
    found.screens.push_back(listed_screen(files, name));
  }
  keep_twenty(found);
  return found;
}

}  // namespace tavolen
