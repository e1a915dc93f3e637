/*
 * Turns a palette picture into text a terminal draws through the kitty graphics protocol: the
 * pixels become a PNG, the PNG base64 digits, and those go out in pieces, each in its own escape
 * sequence.
 */
#include "pictures/kitty_graphics.h"

#include "pictures/png_encoding.h"

namespace tavolen::rip {

namespace {

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Three bytes make four digits; a last group of one or two bytes is padded with "=".
std::string base64_of(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Without the unsigned char cast, a byte from 0x80 up could sign-extend over the rest of the
    // group.
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += base64_digits[(group >> 18) & 63u];
    out += base64_digits[(group >> 12) & 63u];
    // A lone last byte 0x41 makes the group 0x410000, which comes out as "QQ==".
    out += left > 1 ? base64_digits[(group >> 6) & 63u] : '=';
    out += left > 2 ? base64_digits[group & 63u] : '=';
  }
  return out;
}

std::string kitty_picture(const PaletteImage& picture) {
  const std::string data = base64_of(png_of(picture.pixels, picture.width, picture.height, picture.colours));
  std::string out;
  out.reserve(data.size() + (data.size() / kKittyPiece + 1) * 16 + 32);
  std::size_t at = 0;
  do {
    const std::size_t piece = std::min(kKittyPiece, data.size() - at);
    const bool last = at + piece == data.size();
    out += "\033_G";
    // Only the first piece says what is sent: show at once, PNG data, no replies from the
    // terminal, cursor left in place.
    if (at == 0) out += "a=T,f=100,q=2,C=1,";
    out += last ? "m=0;" : "m=1;";
    out.append(data, at, piece);
    out += "\033\\";
    at += piece;
  } while (at < data.size());
  return out;
}

}  // namespace tavolen::rip
