#include "platform/transcript_display.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/cp437.h"

namespace tavolen {

TranscriptDisplay::~TranscriptDisplay() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void TranscriptDisplay::transcript_line(std::string_view bytes) {
  std::string text = cp437_to_utf8(bytes) + "\n";
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t put = ::write(fd_, rest.data(), rest.size());
    if (put > 0) rest.remove_prefix(static_cast<std::size_t>(put));
    else if (put < 0 && errno == EINTR) continue;
    else return;
  }
}

}  // namespace tavolen
