/*
 * Cuts screen bytes into lines one at a time and joins command lines that a backslash continues.
 * take() passes line ends to end_file_line(), which decides whether the joined line goes on or is
 * complete, and finish() settles input that stops without a line end. All progress between calls
 * sits in the reader's fields, and line_ keeps a completed line until the next one begins.
 */
#include "pictures/screen_lines.h"

#include <algorithm>

namespace tavolen::rip {

std::size_t trailing_backslashes(std::string_view text) {
  const auto kept = text.find_last_not_of('\\');
  return text.size() - (kept == std::string_view::npos ? 0 : kept + 1);
}

LinePlace ScreenLine::place(std::size_t offset) const {
  if (starts.empty()) return {first_line, offset + 1};
  // The part before the first start beyond the offset holds the byte. With starts {0, 10}, offset
  // 12 gives part 1 and column 3; of equal starts, left by an empty part, the last wins.
  const auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  const auto part = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, after - starts.begin() - 1));
  return {first_line + part, offset - starts[part] + 1};
}

// The fields are cleared one by one, so that the next line reuses the memory of the last.
void ScreenLineReader::begin_joined() {
  line_.text.clear();
  line_.starts.assign(1, 0);
  line_.first_line = lines_ended_ + 1;
  line_.lines = 0;
  line_.length = 0;
  line_.cut_at = 0;
  complete_ = false;
}

ScreenLineReader::Took ScreenLineReader::take(char c) {
  if (c == '\x1a') return Took::screen_end;
  // Handled before begin_joined(), so the LF of a CR LF pair leaves the completed line readable
  // and starts no new one.
  if (c == '\n' && after_cr_) {
    after_cr_ = false;
    return Took::byte;
  }
  if (complete_) begin_joined();
  if (c == '\r' || c == '\n') {
    lone_lf_ = c == '\n';
    after_cr_ = c == '\r';
    return end_file_line() ? Took::joined_line : Took::line_end;
  }
  after_cr_ = false;
  if (c == '\0') return Took::byte;
  part_open_ = true;
  ++line_.length;
  slashes_ = c == '\\' ? slashes_ + 1 : 0;
  last_dropped_ = line_.text.size() >= keep_;
  if (last_dropped_) {
    ++dropped_;
  } else {
    line_.text += c;
  }
  return Took::byte;
}

// The continuing backslash is no byte of the joined line: it leaves the text (or, dropped beyond the
// kept length, does not count as a cut).
bool ScreenLineReader::end_file_line() {
  ++lines_ended_;
  ++line_.lines;
  const bool continues = join_ && continues_line(slashes_) && line_.text.starts_with("!|");
  std::size_t dropped = dropped_;
  if (continues) {
    --line_.length;
    if (last_dropped_) {
      --dropped;
    } else {
      line_.text.pop_back();
    }
  }
  if (dropped > 0 && line_.cut_at == 0) line_.cut_at = lines_ended_;
  slashes_ = 0;
  dropped_ = 0;
  last_dropped_ = false;
  part_open_ = false;
  continuing_ = continues;
  if (continues) {
    if (line_.text.size() < keep_) line_.starts.push_back(line_.text.size());
    return false;
  }
  complete_ = true;
  return true;
}

bool ScreenLineReader::finish() {
  if (complete_) return false;
  // When the last part ends in a continuing backslash, end_file_line() returns false and control
  // goes on to put that backslash back.
  if (part_open_ && end_file_line()) return true;
  complete_ = true;
  if (!continuing_) return false;  // nothing but NUL bytes since the last line end
  continuing_ = false;
  ++line_.length;
  if (line_.text.size() < keep_) {
    line_.text += '\\';
  } else if (line_.cut_at == 0) {
    line_.cut_at = lines_ended_;
  }
  return true;
}

std::vector<std::string> screen_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  // With room for as many bytes as the input holds, no line is cut.
  ScreenLineReader reader(bytes.size(), false);
  for (const char c : bytes) {
    const auto took = reader.take(c);
    if (took == ScreenLineReader::Took::screen_end) break;
    if (took == ScreenLineReader::Took::joined_line) lines.push_back(reader.line().text);
  }
  if (reader.finish()) lines.push_back(reader.line().text);
  return lines;
}

}  // namespace tavolen::rip
