// Pictures for terminals that speak kitty's graphics protocol: a PNG file sent in base64 pieces.
#pragma once

#include <string>
#include <string_view>

#include "pictures/picture_encoding.h"

namespace tavolen::rip {

// The base64 form of `bytes` (RFC 4648, with padding).
std::string base64_of(std::string_view bytes);

// The largest piece of base64 data in one graphics command, as kitty's protocol allows.
inline constexpr std::size_t kKittyPiece = 4096;

// A picture as kitty's graphics commands: its PNG file in base64, in pieces of at most 4096 bytes
// (each but the last a whole number of base64 quads), each piece in an APC "ESC _ G ... ; ... ESC \".
// The first command transmits and shows the picture at the cursor at its own size (a=T, f=100), asks
// for no answer (q=2) and leaves the cursor where it was (C=1); each command but the last says more
// follow (m=1), the last says m=0.
std::string kitty_picture(const PaletteImage& picture);

// The query that asks whether a terminal takes kitty's graphics: a one-pixel image it is to check but
// not keep; a terminal that does answers "ESC _ G i=31;OK ESC \".
inline constexpr std::string_view kKittyQuery = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\";

}  // namespace tavolen::rip
