#include "pictures/fonts.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/cp437.h"
#include "platform/font_files.h"

namespace tavolen::rip {

const std::array<const char*, 11> kHersheyFor = {
    "",          // 0: the bitmap font
    "rowmant",   // 1 triplex
    "futural",   // 2 small
    "futuram",   // 3 sans serif
    "gothiceng", // 4 gothic
    "scripts",   // 5 script
    "rowmans",   // 6 simplex
    "scriptc",   // 7 triplex script
    "rowmand",   // 8 complex
    "timesr",    // 9 european
    "timesrb",   // 10 bold
};

namespace {

// Font files are small: anything larger is no font.
constexpr std::size_t kFontFileLimit = 4 << 20;

// The whole content of a font file, gzip-compressed or not.
std::optional<std::string> read_maybe_gzipped(FontFiles& files, const std::string& path, std::string& error) {
  return files.read(path, kFontFileLimit, error);
}

// A little-endian 32-bit number at `at`.
std::uint32_t u32_at(const std::string& data, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(data[at + static_cast<std::size_t>(i)]);
  return value;
}

// The layout of a PSF font's glyphs and where its Unicode table begins.
struct PsfLayout {
  bool version2 = false;
  std::size_t glyph_count = 0;
  std::size_t height = 0;
  std::size_t first_glyph = 0;
  std::size_t width = 8;
};

// Reads the PSF header; false when the data is no PSF font with a Unicode table.
bool read_psf_header(const std::string& data, PsfLayout& layout) {
  if (data.size() >= 4 && data.compare(0, 2, "\x36\x04") == 0) {
    const auto mode = static_cast<std::uint8_t>(data[2]);
    layout = {false, (mode & 1) ? 512u : 256u, static_cast<std::uint8_t>(data[3]), 4, 8};
    return (mode & 6) != 0;  // a Unicode table follows the glyphs
  }
  if (data.size() >= 32 && data.compare(0, 4, "\x72\xb5\x4a\x86") == 0) {
    layout = {true, u32_at(data, 16), u32_at(data, 24), u32_at(data, 8), u32_at(data, 28)};
    return (u32_at(data, 12) & 1) != 0 && u32_at(data, 20) == layout.height;
  }
  return false;
}

// The code point of the UTF-8 sequence at `at`, moving `at` behind it.
char32_t next_utf8(const std::string& data, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(data[at++]);
  const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 0; i < extra && at < data.size(); ++i) c = (c << 6) | (static_cast<std::uint8_t>(data[at++]) & 0x3F);
  return c;
}

// The glyph number of each code point in the font's Unicode table (the first glyph that lists it).
std::map<char32_t, std::size_t> psf_unicode_table(const std::string& data, const PsfLayout& layout) {
  std::map<char32_t, std::size_t> table;
  std::size_t at = layout.first_glyph + layout.glyph_count * layout.height;
  std::size_t glyph = 0;
  bool in_sequence = false;  // combining sequences stand for no single code point
  while (at < data.size() && glyph < layout.glyph_count) {
    char32_t c = 0;
    if (layout.version2) {
      const auto byte = static_cast<std::uint8_t>(data[at]);
      if (byte == 0xFF || byte == 0xFE) {
        ++at;
        in_sequence = byte == 0xFE;
        if (byte == 0xFF) ++glyph;
        continue;
      }
      c = next_utf8(data, at);
    } else {
      if (at + 1 >= data.size()) break;
      c = static_cast<std::uint8_t>(data[at]) | (static_cast<std::uint8_t>(data[at + 1]) << 8);
      at += 2;
      if (c == 0xFFFF || c == 0xFFFE) {
        in_sequence = c == 0xFFFE;
        if (c == 0xFFFF) ++glyph;
        continue;
      }
    }
    if (!in_sequence) table.emplace(c, glyph);
  }
  return table;
}

// Look-alikes for the few PC glyphs that a Linux console font may lack.
constexpr std::array<std::pair<char32_t, char32_t>, 3> kLookAlikes = {{
    {0x25BA, 0x25B6}, {0x25C4, 0x25C0}, {0x207F, 0x006E}}};

// The glyph number for PC byte `byte`, if the table has one or a look-alike.
std::optional<std::size_t> glyph_for(const std::map<char32_t, std::size_t>& table, unsigned char byte) {
  const char32_t c = cp437_code_point(byte);
  if (auto it = table.find(c); it != table.end()) return it->second;
  for (const auto& [wanted, alike] : kLookAlikes) {
    if (wanted == c) {
      if (auto it = table.find(alike); it != table.end()) return it->second;
    }
  }
  if (auto it = table.find(0xFFFD); it != table.end()) return it->second;  // the replacement glyph
  return std::nullopt;
}

}  // namespace

std::optional<BitmapFont> load_psf_font(FontFiles& files, const std::string& path, std::string& error) {
  const auto data = read_maybe_gzipped(files, path, error);
  if (!data) return std::nullopt;
  PsfLayout layout;
  if (!read_psf_header(*data, layout) || layout.width != 8 || layout.height == 0 ||
      layout.first_glyph + layout.glyph_count * layout.height > data->size()) {
    error = path + " is no console font of 8 pixels width with a Unicode table";
    return std::nullopt;
  }
  const auto table = psf_unicode_table(*data, layout);
  BitmapFont font;
  font.height = static_cast<int>(layout.height);
  for (int byte = 0; byte < 256; ++byte) {
    const auto glyph = glyph_for(table, static_cast<unsigned char>(byte));
    if (!glyph) continue;
    const auto begin = data->begin() + static_cast<std::ptrdiff_t>(layout.first_glyph + *glyph * layout.height);
    font.glyphs[static_cast<std::size_t>(byte)].assign(begin, begin + static_cast<std::ptrdiff_t>(layout.height));
  }
  return font;
}

namespace {

// Reads the next `count` characters of the .jhf text from `at`, across line ends.
bool take_chars(const std::string& text, std::size_t& at, std::size_t count, std::string& out) {
  out.clear();
  while (out.size() < count && at < text.size()) {
    const char c = text[at++];
    if (c != '\n' && c != '\r') out += c;
  }
  return out.size() == count;
}

// One glyph from its pairs of letters: the bearings, then points, " R" lifting the pen.
StrokeGlyph parse_glyph(const std::string& pairs) {
  StrokeGlyph glyph;
  glyph.left = pairs[0] - 'R';
  glyph.right = pairs[1] - 'R';
  glyph.strokes.emplace_back();
  for (std::size_t i = 2; i + 1 < pairs.size(); i += 2) {
    if (pairs[i] == ' ' && pairs[i + 1] == 'R') {
      glyph.strokes.emplace_back();
    } else {
      glyph.strokes.back().emplace_back(pairs[i] - 'R', pairs[i + 1] - 'R');
    }
  }
  std::erase_if(glyph.strokes, [](const auto& stroke) { return stroke.empty(); });
  return glyph;
}

}  // namespace

std::optional<StrokeFont> load_jhf_font(FontFiles& files, const std::string& path, std::string& error) {
  const auto content = read_maybe_gzipped(files, path, error);
  if (!content) return std::nullopt;
  const std::string& text = *content;
  StrokeFont font;
  std::size_t at = 0;
  std::string field;
  std::size_t count = 0;
  for (; count < font.glyphs.size(); ++count) {
    while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
    if (at >= text.size()) break;
    if (!take_chars(text, at, 8, field)) break;
    const int points = std::atoi(field.substr(5, 3).c_str());
    if (points < 1 || !take_chars(text, at, static_cast<std::size_t>(points) * 2, field)) break;
    font.glyphs[count] = parse_glyph(field);
  }
  if (count < font.glyphs.size()) {
    error = path + " holds " + std::to_string(count) + " glyphs of 95, or a damaged one";
    return std::nullopt;
  }
  const StrokeGlyph& h = font.glyphs['H' - 32];
  int top = 1000;
  int bottom = -1000;
  for (const auto& stroke : h.strokes) {
    for (const auto& [x, y] : stroke) {
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (top < bottom) {
    font.cap_top = top;
    font.baseline = bottom;
  }
  return font;
}

FontSet FontSet::load(FontFiles& files) {
  FontSet set;
  std::string error;
  const std::string hershey_dir = files.hershey_dir();
  set.bitmap = load_psf_font(files, files.console_font(), error);
  if (!set.bitmap) {
    set.warnings.push_back("font 0 drawn as blocks: " + error +
                           " (install console-setup-linux or set TAVOLEN_CONSOLE_FONT)");
  }
  for (std::size_t font = 1; font < kHersheyFor.size(); ++font) {
    error.clear();
    const std::string path = hershey_dir + "/" + kHersheyFor[font] + ".jhf";
    set.strokes[font] = load_jhf_font(files, path, error);
    if (!set.strokes[font]) {
      set.warnings.push_back("font " + std::to_string(font) + " drawn as blocks: " + error +
                             " (install hershey-fonts-data or set TAVOLEN_HERSHEY_DIR)");
    }
  }
  return set;
}

}  // namespace tavolen::rip
