// The wrapper's lines in the sysop's console transcript, held as the door holds its logs.
#pragma once

#include <string>

namespace tavolen::node {

// Appends `line` to the transcript `name` of the folder `dir` (AT_FDCWD for a path): never through a
// link, never waiting on a FIFO or a device, only into a regular file (made when missing). A terminal,
// or the file that standard error or output already is, gets nothing: the door paints the one, the
// other has the line already. "" when written or left alone, else why it could not be.
std::string append_to_transcript(int dir, const std::string& name, const std::string& line);

}  // namespace tavolen::node
