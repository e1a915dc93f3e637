// The host wrapper's copy of a drop file over any bytes: a file it takes becomes a DOOR.SYS whose lines,
// cut by the door's rules, are the host's (or 52 made from a DOOR32.SYS), line 1 COM1:, the minutes
// within what the door counts, the line ends of the host's file; the copy of a copy is the copy itself.
#include "drop_copy.h"
#include "fuzz_support.h"
#include "session/text_rules.h"

namespace tavolen::fuzz {
namespace {

// The line end that the door reads a file's lines by: true for CR, from its first line end.
bool cr_ends(std::string_view bytes) {
  const std::string_view file = bytes.substr(0, bytes.find('\x1a'));
  const std::size_t first = file.find_first_of("\r\n");
  return first != std::string_view::npos && file[first] == '\r';
}

// The minutes of line 19 are a number the door can count, or no number at all.
void check_minutes(const std::string& line) {
  const double minutes = read_number(line);
  require(minutes < node::most_minutes + 0.5 && minutes >= -node::most_minutes - 1.5, "line 19 within 32767");
}

void check_copy(std::string_view host, const node::DropCopy& copy) {
  const std::vector<std::string> given = reference_setup_lines(host);
  const std::vector<std::string> lines = reference_setup_lines(copy.bytes);
  const bool door32 = copy.kind == node::DropKind::door32_sys;
  require(lines.size() == (door32 ? 52 : given.size()), "the copy's line count");
  require(lines.size() >= 35, "the copy holds the door's 35 lines");
  require(lines[0] == "COM1:", "line 1 is COM1:");
  check_minutes(lines[18]);
  require(cr_ends(copy.bytes) == cr_ends(host), "the host's line ends kept");
  require(copy.bytes.ends_with(cr_ends(host) ? "\r\n" : "\n"), "the last line ended");
  if (door32) {
    require(lines[19] == "RIP" || lines[19] == "GR" || lines[19] == "NG", "line 20 a graphics mode");
  } else {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i == 0 || i == 1 || i == 9 || i == 18) continue;
      require(lines[i] == given[i], "line " + std::to_string(i + 1) + " as the host wrote it");
    }
  }
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavolen;
  if (size == 0) return 0;
  const node::CopyOptions options{(data[0] & 1) != 0, "12/25/26", "21:30"};
  const std::string_view host(reinterpret_cast<const char*>(data) + 1, size - 1);
  const node::DropCopy copy = node::make_drop_copy(host, options);
  if (!copy.refusal.empty()) {
    fuzz::require(copy.bytes.empty(), "a refused file has no copy");
    return 0;
  }
  fuzz::check_copy(host, copy);
  const node::DropCopy again = node::make_drop_copy(copy.bytes, options);
  fuzz::require(again.refusal.empty() && again.kind == node::DropKind::door_sys, "the copy is a DOOR.SYS");
  fuzz::require_same(again.bytes, copy.bytes, "the copy of the copy is the copy");
  return 0;
}
