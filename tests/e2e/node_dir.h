// A real node directory in a temporary folder, for running the built door as a BBS would.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "caller_session.h"

namespace tavolen::e2e {

class NodeDir {
 public:
  NodeDir();
  ~NodeDir();

  std::filesystem::path root;  // the door's working directory
  std::array<std::string, 36> drop_lines{};
  std::vector<std::string> screen_list_lines;
  std::string config;          // written as NODE.CFG; names the drop directory "DROP" below root
  std::string line_end = "\r\n";

  void write_files() const;
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const { return std::filesystem::exists(root / name); }

  // The launch of build/tavolen with `arguments` in this directory, its console captured.
  caller::DoorLaunch launch(std::vector<std::string> arguments = {"node.cfg"}) const;
};

constexpr auto seconds = [](long n) { return caller::Millis(n * 1000); };

}  // namespace tavolen::e2e
