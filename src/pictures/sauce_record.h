// The SAUCE record that art packs append to a screen: its title, author and group, and its comments.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolen {

// What a SAUCE record tells of its file, each text with its padding (blanks, NUL bytes) trimmed.
struct SauceRecord {
  std::string title;
  std::string author;
  std::string group;
  std::string date;                   // "CCYYMMDD" as written, or empty
  std::vector<std::string> comments;  // the COMNT block's lines, when the record points to one
  bool operator==(const SauceRecord&) const = default;
};

// The record is the last 128 bytes of a file; a COMNT block of up to 255 lines of 64 may stand before it.
constexpr std::size_t sauce_record_size = 128;
// Up to two line-end bytes after the record are passed over: a screen whose line ends were converted
// often got one more there.
constexpr std::size_t sauce_tail_size = sauce_record_size + 5 + 64 * 255 + 2;

// The SAUCE record at the end of `tail` (the last bytes of a file, at most sauce_tail_size of them are
// looked at), or nothing when the file has none. Comments are read only when the COMNT block the record
// announces is there whole in `tail`.
std::optional<SauceRecord> read_sauce_record(std::string_view tail);

}  // namespace tavolen
