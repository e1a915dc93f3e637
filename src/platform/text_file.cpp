#include "platform/text_file.h"

#include "platform/failure.h"

namespace tavolen {

namespace {
constexpr char ctrl_z = 26;
}

TextFileReader::TextFileReader(std::string content, LineEnds ends) : content_(std::move(content)) {
  if (ends == LineEnds::lf_when_no_cr && content_.find('\r') == std::string::npos) line_end_ = '\n';
}

bool TextFileReader::at_end() const {
  return position_ >= content_.size() || content_[position_] == ctrl_z;
}

std::string TextFileReader::read_line() {
  if (at_end()) raise_failure(failure::input_past_end);
  std::string line;
  while (position_ < content_.size()) {
    char c = content_[position_];
    if (c == ctrl_z) return line;  // the Ctrl-Z stays: it ends the file for the next read
    ++position_;
    if (c == line_end_) break;
    if (c != '\0') line.push_back(c);
  }
  if (line_end_ == '\r' && position_ < content_.size() && content_[position_] == '\n') ++position_;
  return line;
}

}  // namespace tavolen
