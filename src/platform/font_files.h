// The font files the RIPscrip renderer draws text with, read from the disk, and where they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tavolen {

// The whole content of a font file, gunzipped when it is gzip-compressed (a plain file is read as it
// is); nothing, and why in `error`, when it cannot be read, is no regular file or is over `limit` bytes.
std::optional<std::string> read_font_file(const std::string& path, std::size_t limit, std::string& error);

// The value of the environment variable `name`; empty when it is not set.
std::string setting_value(const char* name);

}  // namespace tavolen
