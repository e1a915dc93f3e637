#include "pictures/sauce_record.h"

namespace tavolen {

namespace {

// Where each field of the 128-byte record starts, and its width.
struct Field {
  std::size_t offset;
  std::size_t width;
};
constexpr Field sauce_id{0, 7};  // "SAUCE00"
constexpr Field title_field{7, 35};
constexpr Field author_field{42, 20};
constexpr Field group_field{62, 20};
constexpr Field date_field{82, 8};
constexpr std::size_t comment_count_offset = 104;
constexpr std::size_t comment_line_width = 64;
constexpr std::string_view comment_id = "COMNT";

// `text` without the blanks and NUL bytes that pad it on either side.
std::string trimmed(std::string_view text) {
  constexpr std::string_view padding{" \0", 2};
  const std::size_t first = text.find_first_not_of(padding);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(padding) - first + 1));
}

// One field of the record, trimmed.
std::string field(std::string_view record, Field where) {
  return trimmed(record.substr(where.offset, where.width));
}

// True when `tail` ends in a SAUCE record; version "00" is the only one there is.
bool ends_in_record(std::string_view tail) {
  return tail.size() >= sauce_record_size &&
         tail.substr(tail.size() - sauce_record_size, sauce_id.width) == "SAUCE00";
}

}  // namespace

std::optional<SauceRecord> read_sauce_record(std::string_view tail) {
  for (int stray = 0; stray < 2 && !ends_in_record(tail) && !tail.empty() &&
                      (tail.back() == '\n' || tail.back() == '\r');
       ++stray) {
    tail.remove_suffix(1);
  }
  if (!ends_in_record(tail)) return std::nullopt;
  const std::string_view record = tail.substr(tail.size() - sauce_record_size);
  SauceRecord sauce{field(record, title_field), field(record, author_field), field(record, group_field),
                    field(record, date_field), {}};
  const auto lines = static_cast<unsigned char>(record[comment_count_offset]);
  const std::size_t block = comment_id.size() + lines * comment_line_width;
  const std::size_t before = tail.size() - sauce_record_size;
  if (lines > 0 && before >= block) {
    const std::string_view comments = tail.substr(before - block, block);
    if (comments.starts_with(comment_id)) {
      for (std::size_t i = 0; i < lines; ++i) {
        sauce.comments.push_back(trimmed(comments.substr(comment_id.size() + i * comment_line_width, comment_line_width)));
      }
    }
  }
  return sauce;
}

}  // namespace tavolen
