#include "platform/text_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/failure.h"

namespace tavolen {

namespace {

constexpr char ctrl_z = 26;
constexpr std::size_t read_size = 65536;

// Bytes in memory, read like a file.
class BytesFile : public ReadableFile {
 public:
  explicit BytesFile(std::string content) : content_(std::move(content)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t count = std::min(size, content_.size() - position_);
    std::memcpy(buffer, content_.data() + position_, count);
    position_ += count;
    return count;
  }
  const std::string& looked_for() const override { return where_; }

 private:
  std::string content_;
  std::size_t position_ = 0;
  std::string where_;
};

}  // namespace

TextFileReader::TextFileReader(std::unique_ptr<ReadableFile> file, LineEnds ends)
    : file_(std::move(file)), ends_(ends) {}

TextFileReader::TextFileReader(std::string content, LineEnds ends)
    : TextFileReader(std::make_unique<BytesFile>(std::move(content)), ends) {}

// True when a byte is in the buffer, reading the next piece of the file when it is empty.
bool TextFileReader::byte_waiting() {
  if (start_ < end_) return true;
  if (!file_) return false;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(read_size);  // read() fills what is used
  start_ = 0;
  end_ = file_->read(buffer_.get(), read_size);
  return end_ > 0;
}

bool TextFileReader::at_end() {
  if (mid_line_) return false;
  if (skip_lf_) {
    skip_lf_ = false;
    if (byte_waiting() && buffer_[start_] == '\n') ++start_;
  }
  return !byte_waiting() || buffer_[start_] == ctrl_z;
}

// Moves the current line's bytes into `out` (NULs dropped) until its end, until `out` holds `most`
// bytes, or until `content_left` bytes have been taken; true when the line ended. The end of the file
// and a Ctrl-Z end the line too; the Ctrl-Z stays, to end the file for the next read. Under
// first_line_end the first CR or LF met fixes `ends_` to `cr` or `lf` for the rest of the file.
bool TextFileReader::take(std::string& out, std::size_t most, std::size_t& content_left) {
  while (byte_waiting()) {
    char c = buffer_[start_];
    if (pending_cr_) {
      pending_cr_ = false;
      if (c == '\n') {
        ++start_;
        return true;
      }
      if (!keep(out, '\r', most, content_left)) return false;
      continue;
    }
    if (c == ctrl_z) return true;
    if (c == '\r' || c == '\n') {
      if (ends_ == LineEnds::first_line_end) ends_ = c == '\r' ? LineEnds::cr : LineEnds::lf;
      if (c == '\r' && ends_ == LineEnds::cr) {
        ++start_;
        skip_lf_ = true;
        return true;
      }
      if (c == '\n' && ends_ == LineEnds::lf) {
        ++start_;
        return true;
      }
      if (c == '\r') {
        ++start_;
        pending_cr_ = true;  // the line's end when an LF comes next, else text
        continue;
      }
      // an LF where lines end at CR is text
    }
    if (out.size() == most || content_left == 0) return false;
    ++start_;
    --content_left;
    if (c != '\0') out.push_back(c);
  }
  if (pending_cr_) {
    pending_cr_ = false;
    if (!keep(out, '\r', most, content_left)) return false;
  }
  return true;
}

// Puts a byte taken earlier into the line, unless the line is full; false (the byte still owed) then.
bool TextFileReader::keep(std::string& out, char c, std::size_t most, std::size_t& content_left) {
  if (out.size() == most || content_left == 0) {
    pending_cr_ = true;
    return false;
  }
  --content_left;
  out.push_back(c);
  return true;
}

std::string TextFileReader::read_line() {
  if (at_end()) raise_past_end();
  std::string line;
  std::size_t content_left = longest_line;
  if (!take(line, std::numeric_limits<std::size_t>::max(), content_left)) {
    raise_failure(failure::path_file_access,
                  "line " + std::to_string(lines_read_ + 1) + " is longer than " +
                      std::to_string(longest_line) + " bytes",
                  file_ ? file_->looked_for() : std::string());
  }
  ++lines_read_;
  return line;
}

std::string TextFileReader::read_piece(std::size_t most, bool& line_ended) {
  if (at_end()) raise_past_end();
  std::string piece;
  std::size_t unlimited = std::numeric_limits<std::size_t>::max();
  line_ended = take(piece, most, unlimited);
  mid_line_ = !line_ended;
  if (line_ended) ++lines_read_;
  return piece;
}

std::string TextFileReader::read_bytes(std::size_t most) {
  if (!byte_waiting()) return {};
  const char* from = buffer_.get() + start_;
  std::size_t count = std::min(most, end_ - start_);
  if (const void* stop = std::memchr(from, ctrl_z, count)) count = static_cast<std::size_t>(static_cast<const char*>(stop) - from);
  start_ += count;
  return std::string(from, count);
}

void TextFileReader::close() {
  file_.reset();
  buffer_.reset();
  start_ = end_ = 0;
  mid_line_ = false;
  pending_cr_ = false;
}

// Reading where no line is left is failure 62; the sysop learns which line was missing.
void TextFileReader::raise_past_end() const {
  raise_failure(failure::input_past_end, "the file ends before line " + std::to_string(lines_read_ + 1),
                file_ ? file_->looked_for() : std::string());
}

}  // namespace tavolen
