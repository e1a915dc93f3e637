// The wrapper's file work, all of it through directory descriptors: a file is opened below a folder
// held open, never through a path that a link planted on the way could redirect.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/held_fd.h"

namespace tavolen::node {

// A file's bytes, or what kept them: `problem` says it in words ("a symbolic link, ...", the
// system's message), `error` is the system's error number (0 when the problem is the file's kind).
struct FileRead {
  std::string bytes;
  std::string problem;
  int error = 0;
  bool found() const { return problem.empty(); }
};

// Reads `name` below the folder `dir` (AT_FDCWD: below the working directory) when it is a regular
// file of at most `most` bytes: never waits on a FIFO or device, and follows no link in the last
// name unless `follow`.
FileRead read_regular_file(int dir, const std::string& name, bool follow, std::size_t most);

// Creates `name` in the folder `dir` with `bytes`, mode 0600; fails when the name is taken, even by a
// link. 0, or the system's error number.
int write_new_file(int dir, const char* name, std::string_view bytes);

// Removes everything inside the folder open on `dir`, each folder below opened by descriptor and no
// link followed. 0, or the first error met.
int empty_folder(int dir);

// Removes the folder `name` of `parent`, held open on `held`, emptying it first; only while `name`
// still is that very folder, so that a folder put in its place is left alone. True once it is gone.
bool remove_held_folder(int parent, const std::string& name, int held);

// The system's message for `error_number`, with a link named as such (O_NOFOLLOW's ELOOP).
std::string error_text(int error_number);

// The pieces appended one after the other: a message built without `"text" + temporary`, which a
// Release build of GCC 12 falsely warns of.
template <typename... Pieces>
std::string concat(const Pieces&... pieces) {
  std::string text;
  (text += ... += pieces);
  return text;
}

// `path` cut into the folder that holds it and its last name ("." for a bare name).
void split_path(const std::string& path, std::string& folder, std::string& name);

}  // namespace tavolen::node
