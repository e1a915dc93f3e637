#include "terminal_pictures.h"

#include <sixel/sixel.h>

#include <algorithm>
#include <cstdlib>

#include "pictures/picture_encoding.h"
#include "platform/cp437.h"
#include "png_file.h"

namespace tavolen::rip {

namespace {

// The PC colour of each ANSI colour number (SGR 30 + n): ANSI counts red first, the PC blue first.
constexpr std::array<std::uint8_t, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// An 80 by 24 terminal that takes bytes one by one.
class AnsiReader {
 public:
  explicit AnsiReader(bool utf8) : utf8_(utf8) {}

  // Reads all of `bytes` and hands back the screen.
  TextScreen read(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
    return std::move(screen_);
  }

 private:
  // Takes what begins at `i` (a character, a control or a sequence); returns where the next begins.
  std::size_t step(std::string_view bytes, std::size_t i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B) return escape(bytes, i);
    if (byte < 0x20 || byte == 0x7F) {
      control(byte);
      return i + 1;
    }
    if (!utf8_ || byte < 0x80) {
      put(byte < 0x80 ? static_cast<char32_t>(byte) : cp437_code_point(byte));
      return i + 1;
    }
    return utf8_character(bytes, i);
  }

  // Decodes one UTF-8 character; a broken one shows as U+FFFD.
  std::size_t utf8_character(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = lead & (0x7Fu >> length);
    if (length == 1 || i + length > bytes.size()) {
      put(U'\uFFFD');
      return i + 1;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        put(U'\uFFFD');
        return i + k;
      }
      c = (c << 6) | (next & 0x3Fu);
    }
    put(c);
    return i + length;
  }

  // An escape sequence: CSI, a DCS string up to its ST, or something the reader does not know.
  std::size_t escape(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size()) return bytes.size();
    if (bytes[i + 1] == 'P') {
      const std::size_t end = bytes.find("\x1b\\", i + 2);
      return end == std::string_view::npos ? bytes.size() : end + 2;
    }
    if (bytes[i + 1] != '[') {
      screen_.unknown.emplace_back(bytes.substr(i, 2));
      return i + 2;
    }
    std::size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end >= bytes.size()) return bytes.size();
    csi(bytes.substr(i + 2, end - i - 2), bytes[end], bytes.substr(i, end + 1 - i));
    return end + 1;
  }

  // The numbers of a CSI sequence; an empty one counts as 0.
  static std::vector<int> numbers(std::string_view text) {
    std::vector<int> out(1, 0);
    for (const char c : text) {
      if (c == ';') {
        out.push_back(0);
      } else if (c >= '0' && c <= '9') {
        out.back() = std::min(out.back() * 10 + (c - '0'), 9999);
      }
    }
    return out;
  }

  // A CSI sequence with its parameters and final byte.
  void csi(std::string_view parameters, char final, std::string_view whole) {
    const std::vector<int> n = numbers(parameters);
    const int count = std::max(n[0], 1);
    switch (final) {
      case 'm': for (const int code : n) sgr(code); break;
      case 'H':
      case 'f': move_to(count - 1, (n.size() > 1 ? std::max(n[1], 1) : 1) - 1); break;
      case 'A': move_to(row_ - count, column_); break;
      case 'B': move_to(row_ + count, column_); break;
      case 'C': move_to(row_, column_ + count); break;
      case 'D': move_to(row_, column_ - count); break;
      case 'J': if (n[0] == 2) clear(); else screen_.unknown.emplace_back(whole); break;
      case 'K': erase_to_line_end(); break;
      default: screen_.unknown.emplace_back(whole); break;
    }
  }

  // One SGR code.
  void sgr(int code) {
    if (code == 0) {
      bold_ = false;
      foreground_ = 7;
      background_ = 0;
    } else if (code == 1) {
      bold_ = true;
    } else if (code == 22) {
      bold_ = false;
    } else if (code >= 30 && code <= 37) {
      foreground_ = kPcOfAnsi[static_cast<std::size_t>(code - 30)];
    } else if (code == 39) {
      foreground_ = 7;
    } else if (code >= 40 && code <= 47) {
      background_ = kPcOfAnsi[static_cast<std::size_t>(code - 40)];
    } else if (code == 49) {
      background_ = 0;
    } else if (code >= 90 && code <= 97) {
      foreground_ = static_cast<std::uint8_t>(kPcOfAnsi[static_cast<std::size_t>(code - 90)] + 8);
    } else if (code >= 100 && code <= 107) {
      background_ = static_cast<std::uint8_t>(kPcOfAnsi[static_cast<std::size_t>(code - 100)] + 8);
    } else {
      screen_.unknown.push_back("SGR " + std::to_string(code));
    }
  }

  // A control byte: CR, LF, backspace and form feed act, the others are ignored.
  void control(unsigned char byte) {
    if (byte == '\r') {
      column_ = 0;
      wrap_pending_ = false;
    } else if (byte == '\n') {
      line_feed();
    } else if (byte == '\b') {
      move_to(row_, column_ - 1);
    } else if (byte == '\f') {
      clear();
    }
  }

  // Moves the cursor down a line, scrolling at the bottom.
  void line_feed() {
    wrap_pending_ = false;
    if (row_ + 1 < kTextRows) {
      ++row_;
      return;
    }
    ++screen_.scrolled;
    auto& cells = screen_.cells;
    cells.erase(cells.begin(), cells.begin() + kTextColumns);
    cells.insert(cells.end(), kTextColumns, TextCell{U' ', 7, background_});
  }

  // Puts a character at the cursor and moves on; past the 80th column it wraps first.
  void put(char32_t c) {
    if (wrap_pending_) {
      column_ = 0;
      line_feed();
    }
    const auto colour = static_cast<std::uint8_t>(bold_ && foreground_ < 8 ? foreground_ + 8 : foreground_);
    screen_.cells[static_cast<std::size_t>(row_ * kTextColumns + column_)] = {c, colour, background_};
    if (column_ + 1 < kTextColumns) {
      ++column_;
    } else {
      wrap_pending_ = true;
    }
  }

  // Moves the cursor, kept on the screen.
  void move_to(int row, int column) {
    row_ = std::clamp(row, 0, kTextRows - 1);
    column_ = std::clamp(column, 0, kTextColumns - 1);
    wrap_pending_ = false;
  }

  // Clears the screen in the current background and homes the cursor.
  void clear() {
    std::fill(screen_.cells.begin(), screen_.cells.end(), TextCell{U' ', 7, background_});
    move_to(0, 0);
  }

  // Clears from the cursor to the end of its line.
  void erase_to_line_end() {
    for (int c = column_; c < kTextColumns; ++c) {
      screen_.cells[static_cast<std::size_t>(row_ * kTextColumns + c)] = {U' ', 7, background_};
    }
  }

  bool utf8_;
  TextScreen screen_;
  int row_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;
  bool bold_ = false;
  std::uint8_t foreground_ = 7;
  std::uint8_t background_ = 0;
};

// Frees what libsixel's decoder hands back however decoding ends.
struct SixelDecoding {
  sixel_allocator_t* allocator = nullptr;
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  ~SixelDecoding() {
    if (allocator == nullptr) return;
    sixel_allocator_free(allocator, pixels);
    sixel_allocator_free(allocator, palette);
    sixel_allocator_unref(allocator);
  }
};

}  // namespace

// Reads the bytes through a fresh terminal.
TextScreen read_ansi_screen(std::string_view bytes, bool utf8) { return AnsiReader(utf8).read(bytes); }

// Checks the bytes as UTF-8 byte by byte: a lead byte and the continuation bytes it announces.
bool looks_like_utf8(std::string_view bytes) {
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) continue;
    const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length - 1;
    beyond_ascii = true;
  }
  return beyond_ascii;
}

// Draws each cell's glyph (by its PC byte) in its colours.
std::string png_of_text_screen(const TextScreen& screen, const BitmapFont* font) {
  const bool usable = font != nullptr && font->height > 0;
  const int scale = usable ? std::max(1, 16 / font->height) : 1;
  const int cell_height = usable ? font->height * scale : 16;
  const int width = kTextColumns * 8;
  const int height = kTextRows * cell_height;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& cell = screen.cells[static_cast<std::size_t>(row * kTextColumns + column)];
      const int byte = cp437_byte_for(cell.character);
      const std::vector<std::uint8_t>* glyph =
          usable && byte >= 0 ? &font->glyphs[static_cast<std::size_t>(byte)] : nullptr;
      for (int y = 0; y < cell_height; ++y) {
        const std::size_t glyph_row = static_cast<std::size_t>(y / scale);
        for (int x = 0; x < 8; ++x) {
          bool lit = cell.character != U' ';
          if (glyph != nullptr) lit = glyph_row < glyph->size() && ((*glyph)[glyph_row] & (0x80u >> x)) != 0;
          pixels[static_cast<std::size_t>((row * cell_height + y) * width + column * 8 + x)] =
              lit ? cell.foreground : cell.background;
        }
      }
    }
  }
  return png_of(pixels, width, height, kPcColours);
}

// Hands the picture from its DCS to its ST to libsixel's decoder.
std::optional<DecodedSixel> decode_sixel(std::string_view bytes, std::string& error) {
  const std::size_t start = bytes.find("\x1bP");
  const std::size_t end = start == std::string_view::npos ? start : bytes.find("\x1b\\", start);
  if (end == std::string_view::npos) {
    error = "no sixel picture (ESC P to ESC \\) in the stream";
    return std::nullopt;
  }
  std::string sequence(bytes.substr(start, end + 2 - start));
  SixelDecoding decoding;
  if (SIXEL_FAILED(sixel_allocator_new(&decoding.allocator, nullptr, nullptr, nullptr, nullptr))) {
    error = "libsixel has no memory";
    return std::nullopt;
  }
  DecodedSixel picture;
  int colours = 0;
  const SIXELSTATUS status = sixel_decode_raw(reinterpret_cast<unsigned char*>(sequence.data()),
                                              static_cast<int>(sequence.size()), &decoding.pixels, &picture.width,
                                              &picture.height, &decoding.palette, &colours, decoding.allocator);
  if (SIXEL_FAILED(status) || decoding.pixels == nullptr || picture.width <= 0 || picture.height <= 0) {
    error = std::string("libsixel cannot decode the picture: ") + sixel_helper_format_error(status);
    return std::nullopt;
  }
  picture.pixels.assign(decoding.pixels, decoding.pixels + static_cast<std::size_t>(picture.width) * picture.height);
  for (int i = 0; i < colours; ++i) {
    const unsigned char* rgb = decoding.palette + 3 * i;
    picture.palette.push_back({rgb[0], rgb[1], rgb[2]});
  }
  return picture;
}

// Writes the colour numbers into a PNG palette picture of the sixel palette.
std::optional<std::string> png_of_sixel(const DecodedSixel& picture, std::string& error) {
  std::array<std::array<std::uint8_t, 3>, 16> colours{};
  const bool fits = std::all_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint8_t p) { return p < 16; });
  if (!fits) {
    error = "the sixel picture uses more than 16 colours";
    return std::nullopt;
  }
  std::copy_n(picture.palette.begin(), std::min<std::size_t>(16, picture.palette.size()), colours.begin());
  return png_of(picture.pixels, picture.width, picture.height, colours);
}

namespace {

// The value of a base64 digit, or -1.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// A command without m=1 ends the picture; padding ends a piece's digits.
std::optional<std::string> kitty_png(std::string_view bytes, std::string& error) {
  std::string data;
  std::size_t at = bytes.find("\033_G");
  if (at == std::string_view::npos) {
    error = "no kitty graphics command (ESC _ G) in it";
    return std::nullopt;
  }
  for (;;) {
    const std::size_t end = bytes.find("\033\\", at);
    const std::size_t semicolon = bytes.find(';', at);
    if (end == std::string_view::npos || semicolon == std::string_view::npos || semicolon > end) {
      error = "a kitty graphics command without its data or its end (ESC \\)";
      return std::nullopt;
    }
    const std::string_view keys = bytes.substr(at + 3, semicolon - at - 3);
    data.append(bytes.substr(semicolon + 1, end - semicolon - 1));
    const bool more = keys == "m=1" || keys.ends_with(",m=1") || keys.starts_with("m=1,") ||
                      keys.find(",m=1,") != std::string_view::npos;
    if (!more) break;
    at = bytes.find("\033_G", end);
    if (at == std::string_view::npos) {
      error = "the picture's last piece (m=0) is missing";
      return std::nullopt;
    }
  }
  std::string png;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : data) {
    if (c == '=') break;
    const int value = base64_value(c);
    if (value < 0) {
      error = "the data is not base64";
      return std::nullopt;
    }
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      png.push_back(static_cast<char>((group >> bits) & 0xFFu));
    }
  }
  if (!png.starts_with("\x89PNG\r\n\x1a\n")) {
    error = "the data is no PNG file (kitty's f=100)";
    return std::nullopt;
  }
  return png;
}

}  // namespace tavolen::rip
