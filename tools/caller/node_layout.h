// A throw-away node directory for one door session: the door's working directory with its configuration
// file, FILELIST.DAT and screen files, and the BBS's drop-file directory with DOOR.SYS.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavolen::caller {

// The DOOR.SYS values the door reads, as text (so that tests can put anything there).
struct DropFileValues {
  std::string port = "COM1:";      // line 1
  std::string speed = "38400";     // line 2
  std::string name = "Ada Quill";  // line 10
  std::string security = "30";     // line 15
  std::string minutes = "60";      // line 19
  std::string graphics = "GR";     // line 20
};

// One line of FILELIST.DAT.
struct ListEntry {
  std::string file_name;    // columns 1 to 13
  std::string description;  // columns 15 to 64
};

// The 52 lines of a DOOR.SYS for `values` (the other lines hold plausible values), each ended by CR LF.
std::string door_sys_text(const DropFileValues& values);
// FILELIST.DAT for `entries` in its fixed columns, filled up to 20 lines with blank ones, CR LF ends.
std::string filelist_text(const std::vector<ListEntry>& entries);
// `path` as the door reads a DOS name: drive C: for the root, backslashes between the components.
std::string dos_path(const std::filesystem::path& path);

class TempNode {
 public:
  // Creates a new folder under $TMPDIR (or /tmp) named `prefix` plus a unique suffix, with door/ and node1/.
  explicit TempNode(const std::string& prefix);
  // Removes the folder and all in it, unless keep() was called.
  ~TempNode();
  TempNode(const TempNode&) = delete;
  TempNode& operator=(const TempNode&) = delete;

  // Writes TAVOLEN.CFG (naming the drop-file directory), DOOR.SYS and FILELIST.DAT.
  void write(const DropFileValues& values, const std::vector<ListEntry>& entries) const;
  // Copies a file into the door's directory under `name` (its own name when empty).
  void add_file(const std::filesystem::path& source, const std::string& name = "") const;
  // Leaves the folder in place after the end.
  void keep() { keep_ = true; }

  const std::filesystem::path& root() const { return root_; }
  // The door's working directory.
  std::filesystem::path door_dir() const { return root_ / "door"; }
  // Where DOOR.SYS is.
  std::filesystem::path drop_dir() const { return root_ / "node1"; }
  // The configuration file's name, to give the door on its command line.
  static constexpr const char* config_name = "TAVOLEN.CFG";

 private:
  std::filesystem::path root_;
  bool keep_ = false;
};

}  // namespace tavolen::caller
