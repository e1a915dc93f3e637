// Writing a throw-away node directory.
#include "node_layout.h"

#include <stdlib.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tavolen::caller {
namespace {

namespace fs = std::filesystem;

// Lines of a DOOR.SYS, with the door's six as placeholders to fill.
constexpr std::array<const char*, 52> door_sys_template{"PORT",
                                                        "SPEED",
                                                        "8",
                                                        "1",
                                                        "38400",
                                                        "Y",
                                                        "N",
                                                        "Y",
                                                        "Y",
                                                        "NAME",
                                                        "Portsmouth, NH",
                                                        "603 555-0142",
                                                        "603 555-0199",
                                                        "",
                                                        "SECURITY",
                                                        "42",
                                                        "12/24/95",
                                                        "3600",
                                                        "MINUTES",
                                                        "GRAPHICS",
                                                        "25",
                                                        "N",
                                                        "1,2,3",
                                                        "1",
                                                        "12/31/99",
                                                        "17",
                                                        "Z",
                                                        "4",
                                                        "12",
                                                        "0",
                                                        "1024",
                                                        "03/14/71",
                                                        "C:\\BBS\\",
                                                        "C:\\BBS\\GEN\\",
                                                        "Sysop",
                                                        "Ada",
                                                        "00:00",
                                                        "Y",
                                                        "N",
                                                        "Y",
                                                        "7",
                                                        "0",
                                                        "12/24/95",
                                                        "21:05",
                                                        "19:30",
                                                        "32767",
                                                        "0",
                                                        "120",
                                                        "980",
                                                        "",
                                                        "3",
                                                        "9"};

// Where the description starts (column 15, counted from 0).
constexpr std::size_t description_column = 14;
// filelist_text produces exactly this many lines, whatever the number of entries.
constexpr std::size_t list_lines = 20;

// Replaces the file's content or throws. Binary mode keeps the CR LF pairs as given. The explicit
// flush matters: the stream buffers its output, and an error found only in its destructor would go
// unnoticed. A failed open is caught by the same test, since it leaves the stream in a failed
// state.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::system_error(errno, std::generic_category(), "write " + path.string());
}

}  // namespace

std::string door_sys_text(const DropFileValues& values) {
  // Holds pointers to the caller's strings, not copies; they are used only during this call. Each
  // key must match its placeholder in the template exactly.
  const std::array<std::pair<std::string_view, const std::string*>, 6> fill{{{"PORT", &values.port},
                                                                             {"SPEED", &values.speed},
                                                                             {"NAME", &values.name},
                                                                             {"SECURITY", &values.security},
                                                                             {"MINUTES", &values.minutes},
                                                                             {"GRAPHICS", &values.graphics}}};
  std::string text;
  for (std::string_view line : door_sys_template) {
    // Whole lines are compared, so "PORT" does not touch "Portsmouth, NH". `line` is a view and a
    // copy of the template's element, so pointing it at the value leaves the template unchanged
    // for the next call. With the default values, the line "MINUTES" comes out as "60".
    for (const auto& [placeholder, value] : fill)
      if (line == placeholder) line = *value;
    text.append(line).append("\r\n");
  }
  return text;
}

std::string filelist_text(const std::vector<ListEntry>& entries) {
  std::string text;
  // Counts lines rather than entries: entries after the 20th are left out, and missing ones become
  // lines holding only CR LF.
  for (std::size_t k = 0; k < list_lines; ++k) {
    std::string line = k < entries.size() ? entries[k].file_name : "";
    if (k < entries.size() && !entries[k].description.empty()) {
      // Pads short names so that the description starts at index 14: "INTRO.SCR" has 9 characters
      // and gets 5 blanks. A name of 14 or more characters is not cut, and its description follows
      // directly. Without a description the name gets no padding.
      if (line.size() < description_column) line.resize(description_column, ' ');
      line += entries[k].description;
    }
    text += line + "\r\n";
  }
  return text;
}

// The path is made absolute first, so the result does not depend on the reader's working
// directory. relative_path() then drops the leading slash, which would otherwise appear as a
// component of its own. "/tmp/n1/node1" becomes "C:\tmp\n1\node1"; the case and length of the
// names stay as they are.
std::string dos_path(const fs::path& path) {
  std::string text = "C:";
  for (const fs::path& part : fs::absolute(path).relative_path()) text.append("\\").append(part.string());
  return text;
}

TempNode::TempNode(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp requires the six X's at the very end of the pattern.
  std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the chosen suffix over the X's in this buffer, so afterwards `pattern` is the
  // name of the folder that was created, and root_ can take it directly.
  if (!::mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  root_ = pattern;
  fs::create_directory(door_dir());
  fs::create_directory(drop_dir());
}

TempNode::~TempNode() {
  // The overload with an error code is used because a destructor must not throw; a folder that
  // cannot be removed is left without a message.
  std::error_code ignored;
  if (!keep_) fs::remove_all(root_, ignored);
}

// Can be called again to give the next session other values, as write_file replaces the old
// content. Throws std::system_error if one of the three files cannot be written; those before it
// are then already in place.
void TempNode::write(const DropFileValues& values, const std::vector<ListEntry>& entries) const {
  // The first line is the drop-file directory in DOS form, which is how the configuration leads to
  // the DOOR.SYS written next.
  write_file(door_dir() / config_name, dos_path(drop_dir()) + "\r\nTavolen node 1\r\n");
  write_file(drop_dir() / "DOOR.SYS", door_sys_text(values));
  write_file(door_dir() / "FILELIST.DAT", filelist_text(entries));
}

// Replaces a file of the same name, so a test can put its own version over an earlier one.
// copy_file throws when the source cannot be read.
void TempNode::add_file(const fs::path& source, const std::string& name) const {
  fs::copy_file(source, door_dir() / (name.empty() ? source.filename().string() : name),
                fs::copy_options::overwrite_existing);
}

}  // namespace tavolen::caller
