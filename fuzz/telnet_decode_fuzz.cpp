// The telnet decoder of the socket route alone: whatever the caller's client sends, cut into reads of
// any sizes, the caller's data is what a reading of the whole stream by the telnet rules gives (IAC IAC
// is one 255, IAC and a command byte are nothing, WILL/WONT/DO/DONT take their option byte, a
// subnegotiation runs to IAC SE, CR NUL is CR), and data sent with every 255 doubled comes back whole.
#include <algorithm>

#include "fuzz_support.h"
#include "platform/telnet_line.h"

namespace tavolen::fuzz {
namespace {

constexpr unsigned char iac = 255;
constexpr unsigned char se = 240;
constexpr unsigned char sb = 250;
constexpr unsigned char will = 251;

// The caller's data in a whole stream, read by the rules as a walk over it; a command cut off by the
// end of the stream gives nothing.
std::string reference_data(std::string_view wire) {
  std::string data;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(wire[i]); };
  std::size_t i = 0;
  while (i < wire.size()) {
    unsigned char b = at(i);
    if (b == '\r') {
      data.push_back('\r');
      i += (i + 1 < wire.size() && wire[i + 1] == '\0') ? 2 : 1;
    } else if (b != iac) {
      data.push_back(wire[i++]);
    } else if (i + 1 >= wire.size()) {
      break;
    } else if (at(i + 1) == iac) {
      data.push_back(wire[i + 1]);
      i += 2;
    } else if (at(i + 1) >= will) {
      i += 3;
    } else if (at(i + 1) == sb) {
      std::size_t j = i + 2;
      while (j < wire.size() && !(at(j) == iac && j + 1 < wire.size() && at(j + 1) == se)) j += at(j) == iac ? 2 : 1;
      i = j + 2;
    } else {
      i += 2;
    }
  }
  return data;
}

// The decoder's data for `wire` fed in reads whose sizes come from `sizes`.
std::string decoded_in_pieces(std::string_view wire, std::string_view sizes) {
  TelnetDecoder decoder;
  std::string data;
  std::size_t k = 0;
  while (!wire.empty()) {
    std::size_t piece = sizes.empty() ? wire.size() : 1 + static_cast<unsigned char>(sizes[k++ % sizes.size()]) % 16;
    piece = std::min(piece, wire.size());
    decoder.decode(wire.substr(0, piece), data);
    wire.remove_prefix(piece);
  }
  return data;
}

void check_telnet(InputReader input) {
  std::string sizes = input.take(input.byte() % 8);
  std::string wire = input.rest();
  require(decoded_in_pieces(wire, sizes) == reference_data(wire), "the caller's data by the telnet rules");
  std::string plain = wire;
  std::erase(plain, '\r');  // a CR NUL the caller meant would come back as a CR
  std::string doubled;
  double_iac(plain, doubled);
  require(std::count(doubled.begin(), doubled.end(), '\xFF') == 2 * std::count(plain.begin(), plain.end(), '\xFF'),
          "every 255 sent is doubled");
  require(decoded_in_pieces(doubled, sizes) == plain, "data sent with 255 doubled comes back whole");
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_telnet(tavolen::fuzz::InputReader(data, size));
  return 0;
}
