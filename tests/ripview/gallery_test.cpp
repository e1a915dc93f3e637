// The gallery of a node: the door's own bytes for every screen, pictures that decode, a page that names
// all twenty entries with text escaped and no broken image, for a sound node and for one with missing
// and broken screens; the page in headless Chromium; the viewer's command line.

#include "gallery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "door_node.h"
#include "gallery_files.h"
#include "node_notes.h"
#include "png_file.h"
#include "temp_dir.h"
#include "pictures/rip_canvas.h"
#include "screens/credits_screen.h"
#include "screens/main_menu.h"
#include "screens/screen_chooser.h"
#include "fake_fonts.h"

namespace tavolen::rip {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
class TempDir : public testing_support::TempDir {
 public:
  // Fixes the name handed to the base class, so a test writes TempDir dir; with no argument.
  TempDir() : testing_support::TempDir("tavolen-gallery") {}
};

// Runs in `dir` while it lives, as the door runs in its node directory.
class InDirectory {
 public:
  // before_ is set in the initialiser list, so the old directory is recorded before the body
  // leaves it. The working directory belongs to the whole process: relative names in the code
  // under test resolve against the node while this object lives.
  explicit InDirectory(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
  // The old directory must still exist here: this overload throws on failure, and an exception
  // leaving a destructor ends the process. Declare the object after the TempDir it enters, so that
  // it leaves the folder before the folder is removed.
  ~InDirectory() { fs::current_path(before_); }

 private:
  fs::path before_;
};

// Binary mode keeps CR LF and high bytes as they are. A file that cannot be opened gives an empty
// string and no error, so a test that compares two files should also check that they hold
// something.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next line or a child process reads it. An existing file is replaced; a missing parent folder
// is not created.
void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A copy of the example node of the repository.
fs::path copy_examples(const fs::path& into) {
  // Tests edit FILELIST.DAT in the copy, which leaves the repository's own files alone.
  const fs::path node = into / "node";
  fs::create_directories(node);
  for (const auto& item : fs::directory_iterator(fs::path(TAVOLEN_SOURCE_DIR) / "examples")) {
    // Subdirectories are skipped. copy_file without options throws when the target exists, so call
    // this once per folder.
    if (item.is_regular_file()) fs::copy_file(item.path(), node / item.path().filename());
  }
  return node;
}

// The form feed and window reset that open every screen.
const std::string kOpening = "\f\r\n!|*\r\n";

// Replaces line `number` (from 1) of the node's FILELIST.DAT.
void replace_list_line(const fs::path& node, std::size_t number, const std::string& line) {
  // screen_lines takes the line ends off and crlf_lines puts them back, so `line` is given without
  // CR LF.
  std::vector<std::string> lines = screen_lines(read_file(node / "FILELIST.DAT"));
  // at() throws for a number beyond the list, and also for 0, where number - 1 wraps round to a
  // huge index.
  lines.at(number - 1) = line;
  write_file(node / "FILELIST.DAT", fake::crlf_lines(lines));
}

// The expected bytes come from the functions that build the lines of the menu, the chooser and the
// credits. The test therefore pins down the framing around them (opening, line ends, prompt) and
// which lines are sent, and a change of wording in a screen does not break it.
TEST(NodeScreens, AreTheDoorsOwnBytesForEachScreenOfTheExampleNode) {
  TempDir dir;
  const fs::path node = copy_examples(dir.path());
  replace_list_line(node, 5, "              Coming soon");  // no name: "No Screen Here Yet"
  replace_list_line(node, 7, "FOREST.RIP");                 // no description: the chooser shows the name
  InDirectory in(node);
  const NodeScreens screens = send_node_screens(test_font_files());
  EXPECT_EQ(screens.list_failure, "");
  EXPECT_EQ(screens.main_menu.bytes, kOpening + fake::crlf_lines(main_menu_lines()));

  ScreenList shown;  // as the chooser shows it: an empty description becomes the file name
  // ScreenList counts from 1 as the lines of FILELIST.DAT do, while entries counts from 0: k = 7
  // is entries[6], which is entry G.
  for (int k = 1; k <= ScreenList::count; ++k) {
    const GalleryEntry& entry = screens.entries[static_cast<std::size_t>(k - 1)];
    // The expected chooser is built from the entries just returned, so this part proves that the
    // chooser and the entries agree. The checks on entries E and G pin down values of their own.
    shown[k] = {entry.file_name, entry.description};
    EXPECT_TRUE(entry.listed);
  }
  EXPECT_EQ(shown[7].description, "FOREST.RIP") << "entry G has no description in its line";
  EXPECT_EQ(screens.chooser.bytes, kOpening + fake::crlf_lines(chooser_lines(shown)));

  const GalleryEntry& harbour = screens.entries[1];  // "harbour.rip", found as HARBOUR.RIP
  EXPECT_TRUE(harbour.shown);
  // The file is split into lines and each gets CR LF again, so the comparison holds whatever line
  // ends HARBOUR.RIP has on disk.
  std::string file_lines;
  for (const std::string& line : screen_lines(read_file(node / "HARBOUR.RIP"))) file_lines += line + "\r\n";
  EXPECT_EQ(harbour.screen.bytes, kOpening + file_lines + fake::enter_prompt);

  const GalleryEntry& blank = screens.entries[4];  // a blank name: "No Screen Here Yet"
  EXPECT_EQ(blank.file_name, "No Screen Here Yet");
  EXPECT_FALSE(blank.shown);
  // Equality with the opening alone also proves that no Enter prompt follows, unlike after a
  // screen that was shown.
  EXPECT_EQ(blank.screen.bytes, kOpening) << "the door clears the screen and goes back to the chooser";

  EXPECT_EQ(screens.credits.bytes, kOpening + "\r\n" + fake::crlf_lines(credits_lines_sent()) + "\r\n" +
                                       fake::enter_prompt);
}

// What a gallery page shows, read back from its HTML.
struct Page {
  // The whole text is kept beside the extracted lists, for searches that the lists cannot answer.
  std::string html;
  std::vector<std::string> images;    // every <img src>, in order
  std::vector<std::string> entries;   // every entry's id
};

// The text after each `prefix` in `html` up to the next double quote.
std::vector<std::string> values_after(const std::string& html, const std::string& prefix) {
  std::vector<std::string> values;
  // `at` is moved past the prefix inside the loop, so the next search starts at the value just
  // read and the loop ends. With the prefix <img src=" the text <img src="a.png"> gives a.png.
  for (std::size_t at = html.find(prefix); at != std::string::npos; at = html.find(prefix, at)) {
    at += prefix.size();
    // Without a closing quote find returns npos, the length becomes very large, and substr cuts it
    // at the end of the text.
    values.push_back(html.substr(at, html.find('"', at) - at));
  }
  return values;
}

// The prefixes must match the written HTML to the letter, attribute order included. If the markup
// changes, the lists come back empty and the comparisons with expected names fail, which points
// here first.
Page read_page(const fs::path& out) {
  Page page{read_file(out / "index.html"), {}, {}};
  page.images = values_after(page.html, "<img src=\"");
  page.entries = values_after(page.html, "<article class=\"entry\" id=\"");
  return page;
}

// Every entry id of the page in order, entry-A to entry-T.
std::vector<std::string> all_entry_ids() {
  std::vector<std::string> ids;
  // 'A' to 'T' is twenty letters, one for each line of a full FILELIST.DAT.
  for (char letter = 'A'; letter <= 'T'; ++letter) ids.push_back(std::string("entry-") + letter);
  return ids;
}

// Checks that every image of the page is a relative file in `out` that decodes at 640 by 350.
void expect_images_decode(const Page& page, const fs::path& out) {
  // A page without images passes this loop, so callers compare page.images with the expected names
  // first.
  for (const std::string& src : page.images) {
    // Banning the slash rules out subfolders, absolute paths and web addresses at once, so the
    // folder can be moved as a whole.
    EXPECT_EQ(src.find('/'), std::string::npos) << "a relative link beside the page: " << src;
    std::string error;
    const auto picture = read_png(read_file(out / src), error);
    // ASSERT returns from this helper, not from the test that called it: the remaining images are
    // skipped but the caller goes on.
    ASSERT_TRUE(picture) << src << ": " << error;
    EXPECT_EQ(picture->width, 640) << src;
    EXPECT_EQ(picture->height, 350) << src;
  }
}

TEST(GalleryPage, ShowsTheDoorsScreensAndTheTwentyEntriesWithPicturesThatDecode) {
  TempDir dir;
  const fs::path node = copy_examples(dir.path());
  const fs::path out = dir.path() / "gallery";
  NodeScreens screens;
  {
    // The scope ends before the gallery is written. By then `screens` holds the bytes that were
    // sent, and write_gallery is given no path to the node.
    InDirectory in(node);
    screens = send_node_screens(test_font_files());
  }
  EntryNotes notes;
  // Index 0 holds notes about the node as a whole and 1 to 20 belong to entries A to T, so 2 is
  // entry B.
  notes[2] = {PageNote("a finding about entry B")};
  std::string error;
  ASSERT_TRUE(write_gallery(screens, notes, "example node", out, test_fonts(), error)) << error;
  const Page page = read_page(out);
  EXPECT_EQ(page.entries, all_entry_ids());
  std::vector<std::string> expected = {"main-menu.png", "chooser.png", "credits.png"};
  // The expected pictures follow entry.shown, so screens can be added to the example node without
  // changing this test. Entries keep their letter order after the three fixed pictures.
  for (const GalleryEntry& entry : screens.entries) {
    if (entry.shown) expected.push_back(std::string("entry-") + entry.letter + ".png");
  }
  EXPECT_EQ(page.images, expected);
  // Thirteen is the three fixed pictures and at least ten entries. Without this floor, a run that
  // showed no entry would still match its own expected list.
  EXPECT_GE(expected.size(), 13u) << "the example node shows most of its entries";
  expect_images_decode(page, out);
  EXPECT_NE(page.html.find("<li>a finding about entry B</li>"), std::string::npos);
  EXPECT_EQ(page.html.find("<script"), std::string::npos) << "the page needs no script";
}

// A node with missing and broken screens: twelve lines only, a missing file, a directory and a hidden
// file where screens should be, a screen with a line a terminal cannot read, and texts that look like
// markup.
fs::path broken_node(const fs::path& into) {
  const fs::path node = into / "broken";
  // Creates the node folder on the way to ADIR.RIP, so this line must come before the files are
  // written.
  fs::create_directories(node / "ADIR.RIP");
  // The content is a complete drawing, so the leading dot is what keeps this entry from being
  // shown.
  write_file(node / ".HIDDEN.RIP", "!|*|c0F|L00001010|#|#|#\r\n");
  // The first line stops after four of the eight digits that L takes. The second line is whole, so
  // the entry is a readable file that gets a picture as well as a finding.
  write_file(node / "BROKEN.RIP", "!|*|c0F|L0000\r\n!|c0E|@1010Half a screen\r\n");
  write_file(node / "<b>BOLD.RIP", "!|*|c0C|R10102020|#|#|#\r\n");
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"GONE.RIP", "A screen that is not there"},
      {"ADIR.RIP", "A directory"},
      {".HIDDEN.RIP", "A hidden file"},
      {"BROKEN.RIP", "<script>alert(\"x\")</script> & <>S"},
      {"<b>BOLD.RIP", "Caf\x82 <i>au lait</i>"},
  };
  std::string list;
  // Five lines have names, seven are blank, and the eight lines for M to T are absent. That gives
  // three states to tell apart: listed with a name, listed but blank, and not listed.
  for (std::size_t i = 0; i < 12; ++i) {
    std::string name = i < lines.size() ? lines[i].first : "";
    // Pads the name to the 14 columns that stand before the description. resize would also cut a
    // longer name; the longest here has 11 characters.
    name.resize(14, ' ');
    list += name + (i < lines.size() ? lines[i].second : "") + "\r\n";
  }
  write_file(node / "FILELIST.DAT", list);
  return node;
}

TEST(GalleryPage, OfMissingAndBrokenScreensSaysWhatIsWrongWithNoBrokenImageAndNoMarkup) {
  TempDir dir;
  const fs::path node = broken_node(dir.path());
  const fs::path out = dir.path() / "gallery";
  NodeScreens screens;
  EntryNotes notes;
  {
    InDirectory in(node);
    screens = send_node_screens(test_font_files());
    // The notes are gathered while the node is still the working directory, as this form of
    // node_notes is given neither a path nor a file system.
    notes = node_notes(screens);
  }
  EXPECT_EQ(screens.list_failure, "FILELIST.DAT has fewer than 20 lines");
  std::string shown;
  std::string listed;
  for (const GalleryEntry& entry : screens.entries) {
    if (entry.shown) shown += entry.letter;
    if (entry.listed) listed += entry.letter;
  }
  EXPECT_EQ(shown, "DE") << "only the broken screen and the one with a strange name are files";
  // Twelve letters for twelve lines: a line with a blank name still counts as listed, and M to T
  // do not.
  EXPECT_EQ(listed, "ABCDEFGHIJKL");
  std::string error;
  ASSERT_TRUE(write_gallery(screens, notes, "broken <node>", out, test_fonts(), error)) << error;
  const Page page = read_page(out);
  EXPECT_EQ(page.entries, all_entry_ids());
  // Entries A to C are listed but have no file that may be shown, so an img for them would be a
  // broken image. They must be absent from this list although their articles are on the page.
  EXPECT_EQ(page.images, (std::vector<std::string>{"main-menu.png", "chooser.png", "credits.png", "entry-D.png",
                                                    "entry-E.png"}));
  expect_images_decode(page, out);
  // The texts cover several routes into the page: a description, a file name, the title and the
  // messages about the list. Byte 0x82 of the label is é in the PC character set and must arrive
  // as the two UTF-8 bytes C3 A9.
  for (const char* text : {"&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &lt;&gt;S", "&lt;b&gt;BOLD.RIP",
                           "Caf\xC3\xA9 &lt;i&gt;au lait&lt;/i&gt;", "Gallery of broken &lt;node&gt;",
                           "FILELIST.DAT has fewer than 20 lines", "FILELIST.DAT has no line for this entry"}) {
    EXPECT_NE(page.html.find(text), std::string::npos) << text;
  }
  // These searches run over the whole page, so they also forbid the page's own template to use a
  // bare <b> or <i> tag.
  for (const char* markup : {"<script", "<b>", "<i>", "<node>"}) {
    EXPECT_EQ(page.html.find(markup), std::string::npos) << markup;
  }
  // The count runs over the full length of the string, where a C string function would stop at the
  // first NUL.
  EXPECT_EQ(std::count(page.html.begin(), page.html.end(), '\0'), 0);
  // '@' is the character before 'A', so '@' + 1 gives A and the index doubles as the entry's place
  // in the alphabet.
  for (std::size_t letter : {1u, 2u, 3u}) {  // the missing file, the directory, the hidden file
    EXPECT_FALSE(notes[letter].empty()) << "the node check says why entry " << char('@' + letter) << " shows nothing";
  }
  EXPECT_FALSE(notes[4].empty()) << "the node check finds the broken line and the markup in the label";
  EXPECT_FALSE(notes[0].empty()) << "the short list is a finding about the node";
}

TEST(GalleryPage, OfANodeWithoutFileListStillShowsTheDoorsOwnScreens) {
  TempDir dir;
  // The gallery goes into a subfolder of the empty node folder itself. It is created after the
  // screens were sent, so the door finds nothing but an empty directory.
  const fs::path out = dir.path() / "gallery";
  NodeScreens screens;
  {
    InDirectory in(dir.path());
    screens = send_node_screens(test_font_files());
  }
  EXPECT_EQ(screens.list_failure, "FILELIST.DAT is missing");
  std::string error;
  ASSERT_TRUE(write_gallery(screens, {}, "empty", out, test_fonts(), error)) << error;
  const Page page = read_page(out);
  // The page keeps its twenty articles when there is no list at all, so links to an entry's id
  // still lead somewhere.
  EXPECT_EQ(page.entries, all_entry_ids());
  EXPECT_EQ(page.images, (std::vector<std::string>{"main-menu.png", "chooser.png", "credits.png"}));
  expect_images_decode(page, out);
  EXPECT_NE(page.html.find("FILELIST.DAT is missing"), std::string::npos);
}

// The screens are filled in by hand with no files behind them, so the result depends on letters,
// file names and the listed flag alone. A finding goes to the entry it names by letter, to listed
// entries with its file name, or to index 0 when neither applies.
TEST(SortFindings, PutEachFindingBesideItsEntryAndEveryEntryThatNamesItsFile) {
  NodeScreens screens;
  for (std::size_t i = 0; i < screens.entries.size(); ++i) {
    GalleryEntry& entry = screens.entries[i];
    entry.letter = static_cast<char>('A' + i);
    // Entries A to R are listed, S and T are not. Indexes 0 and 16 are A and Q, which share one
    // file name.
    entry.listed = i < 18;
    entry.file_name = i == 0 || i == 16 ? "SUNSET.RIP" : "SCREEN" + std::to_string(i) + ".RIP";
  }
  // The third field is the entry's letter, with 0 for a finding tied to no entry. The first
  // finding carries the letter A and also matches A by file name, yet must appear there once.
  const std::vector<NodeFinding> findings = {
      {"SUNSET.RIP", "line 3", 'A', "a line a terminal cannot read"},  // A and Q name SUNSET.RIP
      {"FILELIST.DAT", "entry C", 'C', "a label too wide"},
      {"FILELIST.DAT", "", 0, "fewer than 20 lines"},
      {"DOOR.SYS", "line 19", 0, "minutes out of range"},
      {"sunset.rip", "", 0, "a name in other letters is the same DOS name"},
  };
  const EntryNotes notes = sort_findings(findings, screens);
  const std::string sunset = format_finding(findings[0]);
  const std::string other_case = format_finding(findings[4]);
  using Notes = std::vector<PageNote>;
  // Notes keep the order of the findings. The lower-case sunset.rip has no letter and gets here by
  // a comparison of names that ignores case.
  EXPECT_EQ(notes[1], (Notes{sunset, other_case}));
  EXPECT_EQ(notes[17], (Notes{sunset, other_case}));
  EXPECT_EQ(notes[3], (Notes{format_finding(findings[1])}));
  // FILELIST.DAT and DOOR.SYS are no entry's screen, so without a letter their findings fall to
  // the node. The second finding is also about FILELIST.DAT, but its letter C sends it to index 3.
  EXPECT_EQ(notes[0], (Notes{format_finding(findings[2]), format_finding(findings[3])}));
  for (std::size_t k : {2u, 4u, 18u, 19u, 20u}) EXPECT_TRUE(notes[k].empty()) << k;
}

TEST(HtmlText, EscapesMarkupAndShowsPcCharactersAsUtf8) {
  // The second case would show a double escape: if & were replaced after <, the result would hold
  // &amp;lt;. In the third, the escape \x82 ends at t because t is no hex digit; a letter from a
  // to f there would become part of the number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"<a href='x'>&\"", "&lt;a href=&#39;x&#39;&gt;&amp;&quot;"},
      {"\x82t\xE9", "\xC3\xA9t\xCE\x98"},  // é, then Θ
      {"\x01", "\xE2\x98\xBA"},            // the PC's smiling face
  };
  for (const auto& [text, html] : cases) EXPECT_EQ(html_text(text), html) << text;
}

// The output of a shell command and its exit status.
struct CommandRun {
  // -1 stands for a command that could not be started or did not exit by itself.
  int status;
  std::string output;
};

// popen with "r" catches standard output alone. A command whose messages matter must add 2>&1, and
// one that compares the output exactly relies on messages staying out of it.
CommandRun run(const std::string& command) {
  CommandRun result{-1, ""};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  // The pipe is read to its end first. Closing it earlier could stop a child that is still
  // writing, and its status would then be wrong.
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The path of headless Chromium, empty when it is not installed.
std::string chromium_path() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    // Asks for permission to execute, not mere existence, so the test is skipped when the file is
    // there but cannot be run.
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

// The gallery page with a small check of its own (for this test only), loaded in headless Chromium;
// the check writes into the title how many pictures decoded at 640 by 350 and how many entries there are.
std::string title_in_chromium(const std::string& chromium, const fs::path& out, const fs::path& profile) {
  std::string html = read_file(out / "index.html");
  // A browser reports `complete` for a broken image too, so the natural size is what proves
  // decoding. The load event comes after the images were fetched, so none is counted too early.
  const std::string check =
      "<script>window.addEventListener('load',function(){var im=document.images,ok=0;"
      "for(var i=0;i<im.length;i++){if(im[i].complete&&im[i].naturalWidth==640&&im[i].naturalHeight==350)ok++;}"
      "document.title='decoded '+ok+' of '+im.length+', entries '+"
      "document.querySelectorAll('article.entry').length;});</script>";
  // The script goes in before the last </body>. The page must have that tag: insert throws when
  // rfind finds nothing.
  html.insert(html.rfind("</body>"), check);
  // The changed copy lies beside index.html, so the relative picture links still resolve and the
  // page under test stays as it was written.
  write_file(out / "check.html", html);
  // --dump-dom prints the document after scripts ran, which carries the new title to standard
  // output. The virtual time budget gives the page time to load, and timeout ends a browser that
  // hangs.
  const CommandRun result = run("timeout 120 " + chromium + " --headless --disable-gpu --no-sandbox --user-data-dir=" +
                         profile.string() + " --virtual-time-budget=10000 --dump-dom 'file://" +
                         (out / "check.html").string() + "' 2>/dev/null");
  const std::size_t start = result.output.find("<title>");
  const std::size_t end = result.output.find("</title>");
  // A crash or a timeout leaves no title. The fixed text then fails the caller's comparison with a
  // readable message where substr would have thrown.
  if (start == std::string::npos || end == std::string::npos || end < start) return "no title";
  // 7 is the length of <title>, taken off the start and off the length.
  return result.output.substr(start + 7, end - start - 7);
}

TEST(GalleryInBrowser, EveryPictureDecodesAndTheTwentyEntriesAreThere) {
  const std::string chromium = chromium_path();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  TempDir dir;
  const fs::path examples = copy_examples(dir.path());
  const fs::path broken = broken_node(dir.path());
  // The two nodes lie in one temporary folder as "node" and "broken", so their names keep the
  // galleries apart as gallery-node and gallery-broken.
  for (const fs::path& node : {examples, broken}) {
    const fs::path out = dir.path() / ("gallery-" + node.filename().string());
    NodeScreens screens;
    EntryNotes notes;
    {
      InDirectory in(node);
      screens = send_node_screens(test_font_files());
      notes = node_notes(screens);
    }
    std::string error;
    ASSERT_TRUE(write_gallery(screens, notes, node.filename().string(), out, test_fonts(), error)) << error;
    // Three fixed pictures and one for each shown entry. The broken node shows D and E, so the
    // browser must report "decoded 5 of 5, entries 20".
    const auto pictures = 3 + std::count_if(screens.entries.begin(), screens.entries.end(),
                                            [](const GalleryEntry& entry) { return entry.shown; });
    const std::string all = std::to_string(pictures);
    EXPECT_EQ(title_in_chromium(chromium, out, dir.path() / "profile"), "decoded " + all + " of " + all + ", entries 20")
        << node;
  }
}

TEST(ViewerCommand, DrawsAScreenWarnsOfMissingFontsAndWritesAGallery) {
  TempDir dir;
  const std::string viewer = TAVOLEN_RIPVIEW_BINARY;
  const fs::path screen = dir.path() / "SCREEN.RIP";
  // The screen writes in font 0 and then in font 2, so it needs both the console font and the
  // Hershey fonts.
  write_file(screen, "!|*|c0E|Y00000100|@1010Hello|Y02000400|@1030World|#|#|#\r\n");
  const CommandRun help = run(viewer + " --help");
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"--gallery", "--check", "TAVOLEN_CONSOLE_FONT", "TAVOLEN_HERSHEY_DIR", "hershey-fonts-data",
                           "console-setup-linux"}) {
    EXPECT_NE(help.output.find(text), std::string::npos) << text;
  }
  // This run sets no font variables, so it needs fonts that the viewer can find on this machine;
  // the comparison of a.png with b.png below depends on them.
  const CommandRun draw = run(viewer + " " + screen.string() + " " + (dir.path() / "a.png").string() + " 2>&1");
  EXPECT_EQ(draw.status, 0) << draw.output;
  // Variables written before a command hold for that command alone. The paths that do not exist
  // force the fallback, which must warn and still exit with 0 and a whole picture.
  const CommandRun blocks = run("TAVOLEN_CONSOLE_FONT=/nonexistent TAVOLEN_HERSHEY_DIR=/nonexistent " + viewer + " " +
                         screen.string() + " " + (dir.path() / "b.png").string() + " 2>&1");
  EXPECT_EQ(blocks.status, 0);
  EXPECT_NE(blocks.output.find("warning: font 0 drawn as blocks"), std::string::npos) << blocks.output;
  EXPECT_NE(blocks.output.find("install hershey-fonts-data"), std::string::npos) << blocks.output;
  for (const char* name : {"a.png", "b.png"}) {
    std::string error;
    const auto picture = read_png(read_file(dir.path() / name), error);
    ASSERT_TRUE(picture) << name << ": " << error;
    EXPECT_EQ(picture->width * picture->height, 640 * 350);
  }
  EXPECT_NE(read_file(dir.path() / "a.png"), read_file(dir.path() / "b.png")) << "letters, not blocks";

  // The colour command has one digit where it wants two, so the check finds a fault. The three
  // statuses here are 1 for a file with faults, 0 for one without and 2 for a call without
  // arguments.
  write_file(dir.path() / "BAD.RIP", "!|c0\r\n");
  EXPECT_EQ(run(viewer + " --check " + (dir.path() / "BAD.RIP").string()).status, 1);
  EXPECT_EQ(run(viewer + " --check " + screen.string()).status, 0);
  EXPECT_EQ(run(viewer + " 2>/dev/null").status, 2);

  const fs::path node = copy_examples(dir.path());
  const CommandRun gallery = run(viewer + " --gallery " + node.string() + " " + (dir.path() / "out").string());
  EXPECT_EQ(gallery.status, 0);
  // The comparison is exact, so the path of the page must be the whole of standard output; a
  // warning printed there would break scripts that read it.
  EXPECT_EQ(gallery.output, (dir.path() / "out" / "index.html").string() + "\n");
  EXPECT_EQ(read_page(dir.path() / "out").entries, all_entry_ids());
}

TEST(ViewerCommand, SeenDrawsTheScreenInFrontOfTheCallerAtEachKeyOnceItChanged) {
  TempDir dir;
  const std::string viewer = TAVOLEN_RIPVIEW_BINARY;
  // The first five bytes, ESC [ ! CR LF, are the query and draw nothing. The menu's drawing
  // follows, 30 bytes in all.
  const std::string menu = "\033[!\r\n\f\r\n!|*\r\n!|c0F|L00001010\r\n";
  const std::string screen = "\f\r\n!|*\r\n!|c0C|R10102020\r\n";
  write_file(dir.path() / "stream.bin", menu + screen);
  // The answer to the query (nothing drawn yet), S at the menu, a key the door ignored, Enter on the screen.
  write_file(dir.path() / "marks.txt", "5 RIPSCRIP015400\n" + std::to_string(menu.size()) + " S\n" +
                                           std::to_string(menu.size()) + " Z\n" +
                                           std::to_string(menu.size() + screen.size()) + " \\r\n");
  const fs::path out = dir.path() / "seen";
  const CommandRun seen = run(viewer + " --seen " + (dir.path() / "stream.bin").string() + " " +
                              (dir.path() / "marks.txt").string() + " " + out.string());
  EXPECT_EQ(seen.status, 0);
  // The numbers count pictures, not marks: S is the second mark and Enter the fourth, yet they
  // become 01 and 02.
  EXPECT_EQ(seen.output, (out / "seen-01-S.png").string() + "\n" + (out / "seen-02-Enter.png").string() + "\n");
  Canvas at_menu(test_fonts());
  at_menu.run_lines(screen_lines(menu));
  EXPECT_EQ(read_file(out / "seen-01-S.png"), png_of(at_menu));
  // The second canvas goes on from the state of the first, as the caller's terminal did, and does
  // not start afresh.
  Canvas at_screen = at_menu;
  at_screen.run_lines(screen_lines(screen));
  EXPECT_EQ(read_file(out / "seen-02-Enter.png"), png_of(at_screen));
}

// Twenty lines of FILELIST.DAT naming SCREEN01.RIP to SCREEN20.RIP, with `changed` lines put in.
std::string list_of_twenty(const std::map<int, std::string>& changed = {}) {
  std::string list;
  for (int k = 1; k <= 20; ++k) {
    std::string name = "SCREEN" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".RIP";
    const auto it = changed.find(k);
    // A changed line replaces the whole line, name column included, and is given without CR LF.
    // SCREEN01.RIP has 12 characters, so two blanks fill the 14 columns.
    list += (it != changed.end() ? it->second : name + std::string(14 - name.size(), ' ') + "Screen") + "\r\n";
  }
  return list;
}

TEST(GalleryPage, MarksEveryScreenOutsideTheGalleryAndDrawsNoneOfThem) {
  fake::GalleryWithOutsideNames files;
  // Three ways out of the directory: an absolute path, a step to the parent in DOS spelling, and a
  // plain name whose file is a link. Each name is padded to 14 columns so that the description
  // starts where the list expects it.
  files.add("FILELIST.DAT", list_of_twenty({{2, "/etc/passwd   Absolute"}, {4, "..\\SECRET.RIP A step up"},
                                            {7, "SCREEN07.RIP  A link that points out"}}));
  for (int k = 1; k <= 20; ++k) {
    files.add("SCREEN" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".RIP", "!|c0F|L00001010\r\n");
  }
  // The outside files exist and have content, so an entry that shows nothing was refused and not
  // merely missing. The text root: would give a leak away.
  files.add("/ETC/PASSWD", "root:x:0:0\r\n");
  files.add("../SECRET.RIP", "!|c0C|B00001010\r\n");
  // The fake cannot hold a real link, so the paths that count as outside are named here.
  // SCREEN07.RIP is among them although nothing in its name tells.
  files.outside = {"/ETC/PASSWD", "./../SECRET.RIP", "./SCREEN07.RIP"};
  const NodeScreens screens = send_node_screens(files, test_font_files());
  std::string outside;
  for (const GalleryEntry& entry : screens.entries) {
    if (entry.outside) {
      outside += entry.letter;
      EXPECT_FALSE(entry.shown);
    }
    EXPECT_EQ(entry.screen.bytes.find("root:"), std::string::npos);
  }
  EXPECT_EQ(outside, "BDG");
  const EntryNotes notes = node_notes(screens, files);
  TempDir dir;
  std::string error;
  ASSERT_TRUE(write_gallery(screens, notes, "node", dir.path() / "out", test_fonts(), error)) << error;
  const Page page = read_page(dir.path() / "out");
  for (const char* picture : {"entry-B.png", "entry-D.png", "entry-G.png"}) {
    EXPECT_EQ(std::count(page.images.begin(), page.images.end(), picture), 0) << picture;
    // The picture must be absent from the folder as well as from the page: a file without a link
    // would still have been drawn.
    EXPECT_FALSE(fs::exists(dir.path() / "out" / picture)) << picture;
  }
  // Three fixed pictures and the 20 - 3 = 17 entries that stay inside.
  EXPECT_EQ(page.images.size(), 3u + 17u);
  const std::string marked = "No picture: the name leads outside the gallery directory";
  std::size_t marks = 0;
  for (std::size_t at = page.html.find(marked); at != std::string::npos; at = page.html.find(marked, at + 1)) ++marks;
  EXPECT_EQ(marks, 3u);
  EXPECT_NE(page.html.find("<li>/etc/passwd (entry B): leads outside the gallery directory"), std::string::npos);
}

// A link planted where the gallery writes: whatever it points at stays as it was.
TEST(GalleryPage, RefusesALinkPlantedAsOneOfItsFilesAndWritesNothingThroughIt) {
  // One round plants the link as the page, the other as a picture, since both kinds of file must
  // be refused. The new folder in each round keeps the first link out of the second.
  for (const char* planted : {"index.html", "chooser.png"}) {
    SCOPED_TRACE(planted);
    TempDir dir;
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    write_file(dir.path() / "precious", "keep me");
    fs::create_symlink(dir.path() / "precious", out / planted);
    // Empty screens are enough: the page and the chooser's picture are written for a node without
    // entries too.
    NodeScreens screens;
    std::string error;
    EXPECT_FALSE(write_gallery(screens, {}, "node", out, test_fonts(), error));
    EXPECT_EQ(error, (out / planted).string() + " is a symbolic link: the gallery writes no file through it; remove it "
                                                "and run again");
    EXPECT_EQ(read_file(dir.path() / "precious"), "keep me");
    // The link must also survive. Replacing it by a plain file would spare the target but remove
    // something the sysop did not ask to lose.
    EXPECT_TRUE(fs::is_symlink(out / planted));
    for (const auto& item : fs::directory_iterator(out)) {
      EXPECT_FALSE(item.path().filename().string().starts_with(".")) << "no half-written file is left: " << item.path();
    }
  }
}

TEST(GalleryPage, RewritesItsOwnFilesInPlaceEachTime) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  NodeScreens screens;
  std::string error;
  // The second call finds the files of the first, so refusing links must not turn into refusing
  // existing files.
  ASSERT_TRUE(write_gallery(screens, {}, "first", out, test_fonts(), error)) << error;
  const std::string before = read_file(out / "index.html");
  ASSERT_TRUE(write_gallery(screens, {}, "second", out, test_fonts(), error)) << error;
  EXPECT_NE(read_file(out / "index.html"), before);
  EXPECT_NE(read_file(out / "index.html").find("Gallery of second"), std::string::npos);
  // The mask leaves one bit, so the other permissions do not matter. Other users must be able to
  // read the page, for example a web server under its own account.
  EXPECT_EQ((fs::status(out / "index.html").permissions() & fs::perms::others_read), fs::perms::others_read);
}

TEST(GalleryPage, SummarySaysWhatTheFindingsBesideTheEntriesSay) {
  // A PageNote without a severity counts as a fault. Notes alone keep the "clean" class, while one
  // fault changes class and wording. Index 0 counts too: the last case adds one fault of the node
  // to one note of entry C. The lambdas are there because the notes are set by index.
  const std::vector<std::pair<EntryNotes, std::string>> cases = {
      {{}, "<p class=\"clean\">The node check finds nothing wrong.</p>"},
      {[] { EntryNotes n; n[3] = {PageNote("a note", Severity::note), PageNote("another", Severity::note)}; return n; }(),
       "<p class=\"clean\">The node check finds no faults; 2 notes below are outside the RIPscrip 1.54 letter but drawn "
       "right.</p>"},
      {[] { EntryNotes n; n[0] = {PageNote("short list")}; n[3] = {PageNote("a note", Severity::note)}; return n; }(),
       "<p class=\"findings\">The node check finds 1 fault and 1 note, shown beside the entries they belong to.</p>"},
  };
  NodeScreens screens;
  // Screens made by hand have no letters yet, and the page builds its ids and file names from
  // them.
  for (std::size_t i = 0; i < screens.entries.size(); ++i) screens.entries[i].letter = static_cast<char>('A' + i);
  for (const auto& [notes, summary] : cases) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(write_gallery(screens, notes, "node", dir.path(), test_fonts(), error)) << error;
    const std::string html = read_file(dir.path() / "index.html");
    EXPECT_NE(html.find(summary), std::string::npos) << summary;
    const bool has_note = !notes[3].empty();
    // The list is searched from its opening tag, so "a note" must be the first item and the notes
    // must keep their order.
    EXPECT_EQ(html.find("<ul class=\"notes\">\n<li>a note</li>") != std::string::npos, has_note);
  }
}

TEST(GalleryPage, SaysWhenAFontWasMissing) {
  TempDir dir;
  NodeScreens screens;
  screens.font_warnings = {"font 0 drawn as blocks: /usr/share/consolefonts/Uni2-VGA8.psf.gz is missing"};
  std::string error;
  ASSERT_TRUE(write_gallery(screens, {}, "node", dir.path(), test_fonts(), error)) << error;
  EXPECT_NE(read_file(dir.path() / "index.html")
                .find("<p class=\"missing\">Some labels below are drawn as blocks: a font was missing (install "
                      "console-setup-linux and hershey-fonts-data).</p>\n<ul class=\"missing\">\n<li>font 0 drawn as "
                      "blocks: /usr/share/consolefonts/Uni2-VGA8.psf.gz is missing</li>\n</ul>\n"),
            std::string::npos);
  // A second folder, so that the page with the warning cannot be read by mistake.
  TempDir quiet;
  ASSERT_TRUE(write_gallery(NodeScreens{}, {}, "node", quiet.path(), test_fonts(), error)) << error;
  EXPECT_EQ(read_file(quiet.path() / "index.html").find("a font was missing"), std::string::npos);
}

// A screen that erases itself at its end leaves a black picture: the page says why.
TEST(GalleryPage, SaysWhyThePictureOfAScreenThatClearsItselfIsBlack) {
  fake::MemoryFileSystem files;
  files.add("FILELIST.DAT", list_of_twenty());
  for (int k = 1; k <= 20; ++k) {
    files.add("SCREEN" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".RIP", "!|S010F|B00001010\r\n");
  }
  // Adding the same name again replaces the earlier content. The erase command at the end leaves
  // entry C black although a bar was drawn before it.
  files.add("SCREEN03.RIP", "!|S010F|B00001010\r\n!|E\r\n");
  const std::string rips = std::string(TAVOLEN_SHARED_DIR) + "/rips/11FV.RIP";
  // This real screen may be absent on a machine, so it is used when found, and the check on entry
  // E below is under the same condition.
  if (fs::exists(rips)) files.add("SCREEN05.RIP", read_file(rips));
  const NodeScreens screens = send_node_screens(files, test_font_files());
  TempDir dir;
  std::string error;
  ASSERT_TRUE(write_gallery(screens, {}, "node", dir.path(), test_fonts(), error)) << error;
  const std::string html = read_file(dir.path() / "index.html");
  const std::string why = "The picture is black because the screen ends by clearing itself";
  // Cuts out one article, so that a sentence in entry C cannot satisfy or spoil a check on another
  // entry. If the id is missing, substr throws and the test fails.
  const auto entry = [&](char letter) {
    const std::size_t at = html.find(std::string("id=\"entry-") + letter + "\"");
    return html.substr(at, html.find("</article>", at) - at);
  };
  EXPECT_NE(entry('C').find(why), std::string::npos);
  EXPECT_EQ(entry('A').find(why), std::string::npos);
  if (fs::exists(rips)) {
    EXPECT_NE(entry('E').find(why), std::string::npos) << "11FV.RIP";
  }
}

TEST(ViewerCommand, CheckShowsFaultsThenNotesApartAndWaitsOnNothing) {
  TempDir dir;
  const std::string viewer = TAVOLEN_RIPVIEW_BINARY;
  // W has one digit where two are wanted. In R the digits HS are base 36: 17 * 36 + 28 = 640, one
  // past the last column. Both are notes, so the status stays 0.
  write_file(dir.path() / "NOTES.RIP", "!|W0|R0000HS00\r\n");
  const CommandRun notes = run(viewer + " --check " + (dir.path() / "NOTES.RIP").string());
  EXPECT_EQ(notes.output,
            "Notes (outside the RIPscrip 1.54 letter, but drawn right by terminals such as SyncTERM and RIPtermJS):\n  " +
                (dir.path() / "NOTES.RIP").string() +
                " line 1: outside the RIPscrip 1.54 letter, though SyncTERM and RIPtermJS draw it right: |W at column "
                "2: argument mode wants 2 digits, found 1 (terminals read \"0\" as 0); |R at column 5: argument x1 is "
                "640, outside 0..639\n");
  EXPECT_EQ(notes.status, 0) << "notes alone are no fault";
  // The doubled backslashes leave \r\n for printf to turn into line ends. The status of a pipeline
  // is that of its last command, so it is the viewer's, and "-" takes the place of the file name
  // in its messages.
  const CommandRun piped = run("printf '!|c0\\r\\n!|W0\\r\\n' | " + viewer + " --check -");
  EXPECT_EQ(piped.output,
            "- line 1: a RIPscrip 1.54 terminal cannot parse this line: |c at column 2: argument color wants 2 digits, "
            "found 1\nNotes (outside the RIPscrip 1.54 letter, but drawn right by terminals such as SyncTERM and RIPtermJS):\n  - line 2: "
            "outside the RIPscrip 1.54 letter, though SyncTERM and RIPtermJS draw it right: |W at column 2: argument "
            "mode wants 2 digits, found 1 (terminals read \"0\" as 0)\n");
  EXPECT_EQ(piped.status, 1);
  const fs::path fifo = dir.path() / "PIPE.RIP";
  // Opening a FIFO for reading waits for a writer, and there is none here. If the viewer tried it,
  // timeout would end it after 20 seconds with a status other than 1.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const CommandRun waited = run("timeout 20 " + viewer + " --check " + fifo.string() + " 2>&1");
  EXPECT_EQ(waited.output, "tavolen-ripview: " + fifo.string() + " is not a plain file (a FIFO, a device or a socket): not read\n");
  EXPECT_EQ(waited.status, 1);
}

}  // namespace
}  // namespace tavolen::rip
