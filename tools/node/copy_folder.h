// The private folder of the door's user where each session's copy of the drop file lives, outside
// the gallery: made afresh for a session, locked by its door for the whole session, removed after.
#pragma once

#include <string>

#include "node_files.h"

namespace tavolen::node {

// Where the sessions' folders go: TAVOLEN_RUNTIME_DIR when the sysop names one, else /run/tavolen,
// else $XDG_RUNTIME_DIR/tavolen, else a fresh folder under $TMPDIR or /tmp.
struct FolderChoice {
  std::string runtime_dir;      // TAVOLEN_RUNTIME_DIR, "" when not set
  std::string xdg_runtime_dir;  // XDG_RUNTIME_DIR, "" when not set
  std::string tmpdir;           // TMPDIR, "" when not set
};

// A session's own folder, held open and locked (flock) on `fd`.
struct CopyFolder {
  Fd parent;         // the folder that holds it
  std::string name;  // its name there
  std::string path;  // its whole path, for TAVOLEN.CFG and the messages
  Fd fd;             // the folder itself, locked
};

// Makes the session's folder, named after `pid` (with -1 to -9 when a door of another process
// namespace holds that name), after removing the folders that no door holds any more; false, with
// `problem` set, when no private folder can be had.
bool make_copy_folder(const FolderChoice& choice, long pid, CopyFolder& folder, std::string& problem);

// Starts the detached process that waits for the door's lock on `folder` and then removes it. It
// keeps no descriptor of the wrapper's but the folder's parent: not the lock, not the caller's line.
void remove_after_session(const CopyFolder& folder);

// Removes the folder of a session that ends here (a check).
void remove_now(CopyFolder& folder);

}  // namespace tavolen::node
