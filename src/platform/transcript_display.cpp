#include "platform/transcript_display.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/cp437.h"

namespace tavolen {

TranscriptDisplay::~TranscriptDisplay() {
  write_held();
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void TranscriptDisplay::transcript_line(std::string_view bytes) {
  if (opened_) return write_line(bytes);
  held_.emplace_back(bytes);
}

void TranscriptDisplay::open_session(std::string_view line) {
  opened_ = true;
  write_line(line);
  write_held();
}

// A closing line without an opening one still comes after every line of the session.
void TranscriptDisplay::close_session(std::string_view line) {
  opened_ = true;
  write_held();
  write_line(line);
}

void TranscriptDisplay::write_held() {
  for (const std::string& line : held_) write_line(line);
  held_.clear();
}

void TranscriptDisplay::write_line(std::string_view bytes) {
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
