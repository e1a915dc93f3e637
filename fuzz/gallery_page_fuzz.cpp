// The gallery page alone: any title, descriptions, file names, failures and notes end up in the page as
// text, never as markup (the page's tags and attributes are the same as for plain texts), and every
// picture the page shows is a file beside it, a valid PNG of 640 by 350 (640 by 384 for block art). The
// page is written into a temporary directory made once per run and removed at exit.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_fonts.h"
#include "fuzz_support.h"
#include "gallery.h"
#include "png_file.h"

namespace tavolen::fuzz {
namespace {

namespace fs = std::filesystem;

char temp_root[64] = "/tmp/tavolen-fuzz-gallery-XXXXXX";

const fs::path& out_dir() {
  static const fs::path made = [] {
    if (!::mkdtemp(temp_root)) fail("cannot make a temporary directory");
    std::atexit([] { fs::remove_all(temp_root); });
    return fs::path(temp_root);
  }();
  return made;
}

// The texts of one page, taken from the fuzz input; `plain` puts an "x" in place of every text that
// is not empty.
struct PageTexts {
  rip::NodeScreens screens;
  rip::EntryNotes notes;
  std::string title;
};

PageTexts page_texts(InputReader input, bool plain) {
  PageTexts page;
  auto text = [&] {
    std::string t = input.take(input.byte() % 48);
    return plain && !t.empty() ? std::string("x") : t;  // an empty text stays empty: the page tells it apart
  };
  page.title = text();
  if (input.byte() & 1) page.screens.list_failure = text();
  for (int k = 0; k < 20; ++k) {
    rip::GalleryEntry& entry = page.screens.entries[static_cast<std::size_t>(k)];
    entry.letter = static_cast<char>('A' + k);
    if (input.empty()) continue;
    std::uint8_t flags = input.byte();
    entry.listed = flags & 1;
    entry.shown = entry.listed && (flags & 2) && k < 3;  // a few pictures: each costs a drawing
    entry.file_name = text();
    entry.description = text();
    if (flags & 4) entry.screen.failure = text();
    if (entry.shown) entry.screen.bytes = "\f\r\n!|*|c0" + std::string(1, static_cast<char>('1' + k)) + "|B0000" + "1010\r\n";
    for (int n = flags >> 5; n > 0; --n) page.notes[static_cast<std::size_t>(k + 1)].push_back(text());
  }
  if (input.byte() & 1) page.notes[0].push_back(text());
  return page;
}

// A tag as the page's structure sees it: its name and attribute names, and the values of the
// attributes that the page itself fills (never from the texts).
struct Tag {
  std::string name;
  std::vector<std::string> attributes;
  std::vector<std::string> links;  // src and href values
  bool operator==(const Tag&) const = default;
};

std::vector<Tag> skeleton(const std::string& page) {
  std::vector<Tag> tags;
  std::size_t at = 0;
  while ((at = page.find('<', at)) != std::string::npos) {
    std::size_t end = at + 1;
    Tag tag;
    while (end < page.size() && page[end] != '>' && page[end] != ' ') tag.name += page[end++];
    while (end < page.size() && page[end] != '>') {
      if (page[end] == ' ') {
        ++end;
        continue;
      }
      std::string name;
      while (end < page.size() && page[end] != '=' && page[end] != '>' && page[end] != ' ') name += page[end++];
      tag.attributes.push_back(name);
      if (end < page.size() && page[end] == '=' && end + 1 < page.size() && page[end + 1] == '"') {
        std::size_t close = page.find('"', end + 2);
        if (close == std::string::npos) fail("an attribute value without its closing quote");
        std::string value = page.substr(end + 2, close - end - 2);
        if (name == "src" || name == "href") tag.links.push_back(value);
        if (name == "class" || name == "id" || name == "lang" || name == "charset" || name == "width" || name == "height") {
          tag.attributes.back() += "=" + value;
        }
        end = close + 1;
      }
    }
    tags.push_back(tag);
    at = end;
  }
  return tags;
}

// Writes the page of `texts` and gives its HTML.
std::string written_page(const PageTexts& texts) {
  for (const auto& old : fs::directory_iterator(out_dir())) fs::remove(old.path());
  std::string error;
  if (!rip::write_gallery(texts.screens, texts.notes, texts.title, out_dir(), test_fonts(), error)) fail("the gallery is not written: " + error);
  std::ifstream in(out_dir() / "index.html", std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  return page.str();
}

void check_gallery(const std::uint8_t* data, std::size_t size) {
  std::string plain = written_page(page_texts(InputReader(data, size), true));
  std::vector<Tag> expected = skeleton(plain);
  std::string page = written_page(page_texts(InputReader(data, size), false));
  std::vector<Tag> got = skeleton(page);
  require(got == expected, "the texts are text: the page's tags are those of plain texts");
  for (const Tag& tag : got) {
    for (const std::string& link : tag.links) {
      require(link.find('/') == std::string::npos && link.find("..") == std::string::npos, "a link beside the page");
      std::ifstream in(out_dir() / link, std::ios::binary);
      require(in.good(), "every picture the page shows is there");
      std::stringstream bytes;
      bytes << in.rdbuf();
      std::string error;
      std::optional<rip::RgbPicture> picture = rip::read_png(bytes.str(), error);
      if (!picture) fail(link + " is no PNG: " + error);
      // Block art is drawn as 80 by 24 cells of the PC font, 8 by 16 pixels each.
      const int height = link.ends_with("-blocks.png") ? 384 : 350;
      require(picture->width == 640 && picture->height == height, "a picture of 640 by 350, block art 640 by 384");
    }
  }
}

}  // namespace
}  // namespace tavolen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::check_gallery(data, size);
  return 0;
}
