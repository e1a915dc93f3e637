// Splitting and looking up a DOS name alone, over a small tree made once per run in a fresh temporary
// directory (removed at exit): any name splits into the pieces between its backslashes and slashes, a
// drive or a leading separator meaning the root; a component that does not exist as written is found
// as the entry of its directory that equals it without regard to case, the first in byte order; and a
// file read by that name gives its bytes, 53 when it is missing from an existing directory, 76 when
// the directory is missing, 75 for a directory, 64 for a name too long for the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "fuzz_support.h"
#include "platform/posix_file_system.h"

namespace tavolen::fuzz {
namespace {

// The reference tree: what the temporary directory holds, written down apart from the disk.
struct Node {
  enum Kind { directory, file, link } kind;
  int parent;                           // -1 above the temporary directory
  std::map<std::string, int> entries;   // a directory's entries by name
  std::string target;                   // a link's target, an entry of the link's own directory
};

struct Tree {
  std::vector<Node> nodes{{Node::directory, -1, {}, {}}};
  std::string root;                     // the temporary directory
  std::vector<std::string> root_parts;  // its components

  int add(int parent, const std::string& name, Node::Kind kind, const std::string& target = {}) {
    nodes.push_back({kind, parent, {}, target});
    int index = static_cast<int>(nodes.size()) - 1;
    nodes[static_cast<std::size_t>(parent)].entries[name] = index;
    return index;
  }
  const Node& at(int index) const { return nodes[static_cast<std::size_t>(index)]; }
};

// The bytes of every file in the tree are its path, so that a read shows which file it found.
std::string content_of(const std::string& path) { return "file " + path + "\r\n"; }

// The temporary directory's name, kept apart from the tree, which is gone when the exit handlers run.
char temp_root[64] = "/tmp/tavolen-fuzz-names-XXXXXX";

// Makes the tree on the disk and in the reference, once; the directory goes at exit.
const Tree& tree() {
  static const Tree made = [] {
    Tree t;
    if (!::mkdtemp(temp_root)) fail("cannot make a temporary directory");
    t.root = temp_root;
    for (const auto& part : std::filesystem::path(t.root)) {
      if (part != "/") t.root_parts.push_back(part.string());
    }
    std::atexit([] { std::filesystem::remove_all(temp_root); });
    auto dir = [&](int parent, const std::string& path) {
      std::filesystem::create_directory(t.root + "/" + path);
      return t.add(parent, std::filesystem::path(path).filename().string(), Node::directory);
    };
    auto file = [&](int parent, const std::string& path) {
      std::string bytes = content_of(path);
      int fd = ::open((t.root + "/" + path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("cannot write");
      ::close(fd);
      t.add(parent, std::filesystem::path(path).filename().string(), Node::file);
    };
    auto link = [&](const std::string& name, const std::string& target) {
      std::filesystem::create_symlink(target, t.root + "/" + name);
      t.add(0, name, Node::link, target);
    };
    int bbs = dir(0, "BBS");
    int node1 = dir(bbs, "BBS/Node1");
    file(node1, "BBS/Node1/DOOR.SYS");
    file(node1, "BBS/Node1/door.sys");
    int node1_upper = dir(bbs, "BBS/NODE1");
    file(node1_upper, "BBS/NODE1/DOOR.SYS");
    file(0, "FILELIST.DAT");
    file(0, ".hidden");
    int screens = dir(0, "Screens");
    file(screens, "Screens/Harbour.RIP");
    file(screens, "Screens/HARBOUR.rip");
    file(screens, "Screens/caf\xe9.rip");
    link("LINK.DAT", "FILELIST.DAT");
    link("GONE.DAT", "NOWHERE.DAT");
    link("ALIAS", "BBS");
    return t;
  }();
  return made;
}

// Where a walk through the reference tree ends, as the system's path lookup would.
struct Walk {
  enum Outcome { found, missing, not_directory, too_long, escaped } outcome;
  int node = 0;
};

// Walks `names` from the temporary directory; links are followed on the way, and at the end only
// with `follow_last`.
Walk walk(const std::vector<std::string>& names, bool follow_last) {
  const Tree& t = tree();
  int current = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (t.at(current).kind != Node::directory) return {Walk::not_directory};
    const std::string& name = names[i];
    if (name == ".") continue;
    if (name == "..") {
      current = t.at(current).parent;
      if (current < 0) return {Walk::escaped};
      continue;
    }
    if (name.size() > 255) return {Walk::too_long};
    auto entry = t.at(current).entries.find(name);
    if (entry == t.at(current).entries.end()) return {Walk::missing};
    int next = entry->second;
    if (t.at(next).kind == Node::link && (i + 1 < names.size() || follow_last)) {
      auto target = t.at(current).entries.find(t.at(next).target);
      if (target == t.at(current).entries.end()) return {Walk::missing};
      next = target->second;
    }
    current = next;
  }
  return {Walk::found, current};
}

bool fold_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])) ||
        (static_cast<unsigned char>(a[i]) >= 128 && a[i] != b[i])) {
      return false;
    }
  }
  return true;
}

// The components as found: each as written when it exists so, else the first entry of its directory
// equal to it without regard to case; nothing when the name leads out of the temporary directory.
std::optional<std::vector<std::string>> reference_find(const std::vector<std::string>& components) {
  std::vector<std::string> found;
  for (const std::string& component : components) {
    std::vector<std::string> exact = found;
    exact.push_back(component);
    Walk as_written = walk(exact, false);
    if (as_written.outcome == Walk::escaped) return std::nullopt;
    std::string chosen = component;
    Walk directory = walk(found, true);
    if (as_written.outcome != Walk::found && directory.outcome == Walk::found &&
        tree().at(directory.node).kind == Node::directory) {
      for (const auto& [name, index] : tree().at(directory.node).entries) {
        if (fold_equal(name, component)) {
          chosen = name;  // the map is in byte order: the first match is the smallest
          break;
        }
      }
    }
    found.push_back(chosen);
  }
  return found;
}

std::string joined(const std::vector<std::string>& parts, bool from_root) {
  std::string path = from_root ? "/" : "";
  for (const std::string& part : parts) path += (path.empty() || path == "/" ? "" : "/") + part;
  return path.empty() ? "." : path;
}

// The split written from the rule: the pieces between separators, a drive letter and colon or a
// leading separator for the root; nothing for an empty name or one with a NUL byte.
std::optional<DosPath> reference_split(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  DosPath path;
  bool letter = name.size() >= 2 && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z');
  if (letter && name[1] == ':') {
    path.from_root = true;
    name.remove_prefix(2);
  }
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) path.from_root = true;
  while (!name.empty()) {
    std::size_t cut = name.find_first_of("\\/");
    std::string_view piece = name.substr(0, cut);
    if (!piece.empty()) path.components.emplace_back(piece);
    if (cut == std::string_view::npos) break;
    name.remove_prefix(cut + 1);
  }
  return path;
}

// What reading the file at `found` gives: its bytes, or the failure number.
struct ReadResult {
  std::optional<int> failure;
  std::string bytes;
};

ReadResult reference_read(const std::vector<std::string>& found) {
  if (found.empty()) return {failure::path_file_access, {}};  // the working directory itself
  Walk opened = walk(found, true);
  std::vector<std::string> parent(found.begin(), found.end() - 1);
  Walk above = walk(parent, true);
  bool parent_is_directory = above.outcome == Walk::found && tree().at(above.node).kind == Node::directory;
  switch (opened.outcome) {
    case Walk::found:
      if (tree().at(opened.node).kind == Node::directory) return {failure::path_file_access, {}};
      return {std::nullopt, {}};
    case Walk::missing: return {parent_is_directory ? failure::file_not_found : failure::path_not_found, {}};
    case Walk::not_directory: return {failure::path_not_found, {}};
    case Walk::too_long: return {failure::bad_file_name, {}};
    case Walk::escaped: break;
  }
  return {failure::internal, {}};
}

// The path of the file `found` names, written as the tree was made, for its bytes.
std::string tree_path(const std::vector<std::string>& found) {
  // Only files are read; follow a link at the end to the name it stands for.
  std::vector<std::string> names = found;
  Walk at = walk(names, false);
  if (at.outcome == Walk::found && tree().at(at.node).kind == Node::link) names.back() = tree().at(at.node).target;
  std::vector<std::string> clean;
  for (const std::string& name : names) {
    if (name == ".") continue;
    if (name == "..") clean.pop_back();
    else clean.push_back(name == "ALIAS" && clean.empty() ? "BBS" : name);
  }
  return joined(clean, false);
}

// Runs `body` with the temporary directory as the working directory, and goes back afterwards.
template <typename Body>
void inside_tree(Body body) {
  static const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (::chdir(tree().root.c_str()) != 0) fail("cannot enter the temporary directory");
  body();
  if (::fchdir(home) != 0) fail("cannot go back to the working directory");
}

void check_name(const std::string& name) {
  std::optional<DosPath> split = split_dos_name(name);
  std::optional<DosPath> expected_split = reference_split(name);
  require(split == expected_split, "the split of the name");
  if (!split) return;
  std::optional<std::vector<std::string>> found = reference_find(split->components);
  if (!found) return;  // out of the temporary directory, where the reference knows nothing
  // Rooted names are looked up below the temporary directory, through its real path.
  DosPath rooted{true, tree().root_parts};
  rooted.components.insert(rooted.components.end(), split->components.begin(), split->components.end());
  std::vector<std::string> rooted_found = tree().root_parts;
  rooted_found.insert(rooted_found.end(), found->begin(), found->end());
  require(find_linux_path(rooted) == joined(rooted_found, true), "the lookup from the root");
  if (split->from_root) return;
  inside_tree([&] {
    require(find_linux_path(*split) == joined(*found, false), "the lookup in the working directory");
    PosixFileSystem files;
    Walk target = walk(*found, true);
    bool regular = target.outcome == Walk::found && tree().at(target.node).kind == Node::file;
    bool normal = regular && !split->components.empty() && split->components.back()[0] != '.';
    require(files.normal_file_exists(name) == normal, "a normal file exists exactly when the tree has it");
    ReadResult expected = reference_read(*found);
    std::string bytes;
    std::optional<int> failure = failure_of([&] { bytes = files.read_file(name); });
    if (failure != expected.failure) {
      fail("reading the name raised " + std::to_string(failure.value_or(0)) + ", the rules say " +
           std::to_string(expected.failure.value_or(0)));
    }
    if (!failure) require(bytes == content_of(tree_path(*found)), "the bytes of the file found");
  });
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_name(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
