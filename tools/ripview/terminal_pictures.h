// What a caller without RIPscrip saw, as pictures for the sysop: an ANSI text screen read as an 80 by
// 24 terminal shows it (block art in CP437 or UTF-8) and drawn with the PC font, and a sixel stream
// decoded with libsixel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/fonts.h"

namespace tavolen::rip {

// The size of the text screen the reader keeps.
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 24;

// One character cell of a text screen: its character as a Unicode code point and its PC colours (0 to
// 15: black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones).
struct TextCell {
  char32_t character = U' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool operator==(const TextCell&) const = default;
};

// An 80 by 24 text screen, cells row by row, and what the reader met on the way that a sender of
// full-screen art should not send.
struct TextScreen {
  std::vector<TextCell> cells = std::vector<TextCell>(static_cast<std::size_t>(kTextColumns) * kTextRows);
  int scrolled = 0;                   // lines that scrolled off the top
  std::vector<std::string> unknown;   // control sequences the reader does not know, as sent
};

// Reads bytes as an ANSI terminal of 80 by 24 shows them, from a blank screen: text in CP437 or UTF-8,
// CR, LF, backspace, form feed (clears, as ANSI-BBS terminals do), SGR colours (bold as bright, 22,
// 30-37, 39, 40-47, 49, 90-97, 100-107), cursor moves and erases; the 80th column waits to wrap until
// the next character, as xterm does. DCS strings (sixel pictures) are skipped.
TextScreen read_ansi_screen(std::string_view bytes, bool utf8);

// Whether bytes are UTF-8 text with at least one character beyond ASCII (CP437 block art never is).
bool looks_like_utf8(std::string_view bytes);

// A PNG picture of a text screen: each cell 8 pixels wide, the PC font's rows drawn twice (16 pixels
// high at 8x8), 640 by 384 in the PC's 16 colours. Without a font, every cell that is not blank is a
// block of its foreground colour.
std::string png_of_text_screen(const TextScreen& screen, const BitmapFont* font);

// A sixel picture decoded: colour numbers row by row and the palette's red, green and blue.
struct DecodedSixel {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::array<std::uint8_t, 3>> palette;
};

// Decodes the first sixel picture (from ESC P to its ST) in bytes with libsixel; nothing, and why in
// `error`, when there is none or libsixel cannot read it.
std::optional<DecodedSixel> decode_sixel(std::string_view bytes, std::string& error);

// The PNG file of the first picture sent through kitty's graphics protocol in bytes: the base64 data
// of its commands ("ESC _ G keys ; data ESC \") joined up to the one with m=0 and decoded; nothing, and
// why in `error`, when there is none or it is no base64 PNG file.
std::optional<std::string> kitty_png(std::string_view bytes, std::string& error);

// A PNG picture of a decoded sixel picture of at most 16 colours; nothing, and why in `error`, else.
std::optional<std::string> png_of_sixel(const DecodedSixel& picture, std::string& error);

}  // namespace tavolen::rip
