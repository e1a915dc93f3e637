// The PC character set (code page 437) as Unicode, for showing console bytes on a Linux terminal.
#pragma once

#include <string>
#include <string_view>

namespace tavolen {

// The glyph of PC byte `byte`: the control bytes 1 to 31 and 127 as the PC screen shows them (☺ ☻ ♥
// ... ⌂), byte 0 as a blank, 255 as a no-break space.
char32_t cp437_code_point(unsigned char byte);
// `bytes` as UTF-8 text, each byte its glyph: no byte below 32 (or 127) passes through.
std::string cp437_to_utf8(std::string_view bytes);
// Appends code point `c` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t c);
// The byte of a key typed as code point `c`: ASCII as it is, else the PC byte with that glyph; -1 when
// no PC byte has it.
int cp437_byte_for(char32_t c);

}  // namespace tavolen
