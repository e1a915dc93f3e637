// Plain files named the DOS way ("C:\BBS\NODE1\DOOR.SYS", "FILELIST.DAT").
#pragma once

#include <string>
#include <string_view>

namespace tavolen {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The whole content of the named file; raises the failure of what went wrong (53 missing file,
  // 76 missing directory, 64 unusable name, 70 or 75 access refused, 71 device error).
  virtual std::string read_file(std::string_view dos_name) = 0;
  // Appends `bytes` to the named file with one write, creating it when missing; raises as read_file
  // does, and 61 when the disk is full.
  virtual void append_file(std::string_view dos_name, std::string_view bytes) = 0;
  // True when the name is a normal file: not a directory, not hidden. Never raises.
  virtual bool normal_file_exists(std::string_view dos_name) = 0;
};

}  // namespace tavolen
