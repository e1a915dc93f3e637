/*
 * Sets up a temporary node directory for a door run. The constructor fills the fields but writes
 * only the screen file, so a test can alter fields before write_files puts them on disk, ahead of
 * starting the launch.
 */
#include "node_dir.h"

#include "door_node.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tavolen::e2e {

NodeDir::NodeDir() {
  char pattern[] = "/tmp/tavolen-node-XXXXXX";
  root = mkdtemp(pattern);
  std::filesystem::create_directory(root / "drop");
  config = root.string() + "/Drop\r\nunused\r\n";
  drop_lines = fake::remote_caller_drop_lines();
  for (int k = 1; k <= 20; ++k) {
    std::string name = k == 1 ? "harbour.rip" : "";
    // Pads the name to 14 columns: "harbour.rip" gets 3 blanks before "Screen 1", entries 2 to 20
    // get 14.
    name.resize(14, ' ');
    screen_list_lines.push_back(name + "Screen " + std::to_string(k));
  }
  write("harbour.rip", "!|*|c0F|L00001010|#|#|#\r\n");
}

NodeDir::~NodeDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

void NodeDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(root / name, std::ios::binary) << bytes;
}

std::string NodeDir::read(const std::string& name) const {
  std::ifstream in(root / name, std::ios::binary);
  std::stringstream bytes;
  // A file that cannot be opened yields an empty string here, not an error.
  bytes << in.rdbuf();
  return bytes.str();
}

void NodeDir::write_files() const {
  write("NODE.CFG", config);
  std::string door_sys;
  // Index 0 is skipped so that indexes match DOOR.SYS line numbers.
  for (int i = 1; i <= 35; ++i) door_sys += drop_lines[i] + line_end;
  write("drop/door.sys", door_sys);
  std::string list;
  for (const std::string& line : screen_list_lines) list += line + line_end;
  write("FILELIST.DAT", list);
}

caller::DoorLaunch NodeDir::launch(std::vector<std::string> arguments) const {
  caller::DoorLaunch door;
  door.argv = {TAVOLEN_BINARY};
  door.argv.insert(door.argv.end(), arguments.begin(), arguments.end());
  door.working_dir = root;
  door.console = caller::ConsoleMode::capture;
  return door;
}

}  // namespace tavolen::e2e
