#include "platform/transcript_display.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/cp437.h"
#include "platform/write_all.h"

namespace tavolen {

namespace {

constexpr std::size_t longest_node_number = 5;

// True when `text` is a node number as a host writes it: 1 to 5 digits.
bool is_node_number(std::string_view text) {
  return !text.empty() && text.size() <= longest_node_number &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

TranscriptDisplay::TranscriptDisplay(int fd, bool owned, bool marked) : fd_(fd), owned_(owned) {
  if (marked) mark_ = "[pid " + std::to_string(::getpid()) + "] ";
}

// Blanks around the number are the host's; anything else leaves the process id as the mark.
void TranscriptDisplay::mark_node(std::string_view node_number) {
  std::size_t first = node_number.find_first_not_of(' ');
  std::size_t last = node_number.find_last_not_of(' ');
  std::string_view number = first == std::string_view::npos ? "" : node_number.substr(first, last - first + 1);
  if (!mark_.empty() && is_node_number(number)) mark_ = "[node " + std::string(number) + "] ";
}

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
  std::string text = mark_ + cp437_to_utf8(bytes) + "\n";
  write_all(fd_, text);  // a line that cannot be written is lost: the session goes on
}

}  // namespace tavolen
