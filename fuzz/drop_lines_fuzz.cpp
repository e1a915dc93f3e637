// The drop-file reader alone, no session around it: DOOR.SYS over any bytes gives its first 35 lines
// exactly as the line rules cut them, or failure 62 when it has fewer; and the set-up's values of those
// lines keep to their ranges: the port of line 1, and the speed, security level and minutes of lines 2,
// 15 and 19 in 16 bits (32 for the speed) or the overflow failure exactly when the number does not fit.
#include <cmath>

#include "fuzz_support.h"
#include "number_reference.h"
#include "session/text_rules.h"
#include "startup/drop_file.h"

namespace tavolen::fuzz {
namespace {

const std::string drop_dir = "C:\\BBS\\NODE1\\";

// One world and one door for the whole run: reading the drop file touches nothing else of them.
struct World {
  fake::FakePlatform fake;
  Door door{fake.platform};
};

// The number rule of one line: the 16-bit (or 32-bit) value or the overflow, as the reference says.
void check_value(const std::string& line, int index, double low, double high) {
  double expected = reference_number(line);
  double got = read_number(line);
  if (near_a_half(expected) && got != expected) return;  // the last bits of a sum decide; see number_fuzz
  std::optional<double> fits = reference_whole(expected, low, high);
  double value = 0;
  std::optional<int> failure = failure_of([&] {
    value = high > 32767 ? to_int32(got) : to_int16(got);
  });
  auto where = [index] { return "line " + std::to_string(index); };
  if (failure.has_value() == fits.has_value()) fail(where() + " overflows exactly outside its range");
  if (failure && *failure != failure::overflow) fail(where() + ": the overflow failure is 6");
  if (fits && value != *fits) fail(where() + " rounds to the nearest, halves to even");
}

void check_drop_lines(const std::string& bytes) {
  static World world;
  world.fake.files.add(drop_dir + "DOOR.SYS", bytes);
  std::optional<int> failure = failure_of([&] { read_drop_file(world.door, drop_dir); });
  std::vector<std::string> lines = reference_setup_lines(bytes);
  if (lines.size() < 35) {
    require(failure == failure::input_past_end, "a drop file of fewer than 35 lines raises 62");
    return;
  }
  require(!failure.has_value(), "a drop file of 35 lines or more is read");
  const DropFileLines& read = world.door.drop_file_lines;
  for (int index = 1; index <= 35; ++index) {
    if (read[index] != lines[static_cast<std::size_t>(index - 1)]) fail("line " + std::to_string(index) + " as cut");
  }
  require(port_from(read[1]) == reference_port(read[1]), "the port of line 1");
  check_value(read[2], 2, -2147483648.0, 2147483647.0);
  check_value(read[15], 15, -32768, 32767);
  check_value(read[19], 19, -32768, 32767);
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_drop_lines(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
