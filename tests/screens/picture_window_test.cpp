// Pictures that fit the caller's window: the terminals' answers read into a window, the picture's size,
// shape and place and the prompt's row for each; block art read back in terminals that wrap at once and
// that defer the wrap; the door asking again when the questions go unanswered; the idle warning over a
// picture; the closing lines on a terminal whose own background is white.
#include <gtest/gtest.h>

#include <cmath>

#include "caller_session.h"
#include "door_node.h"
#include "pictures/kitty_graphics.h"
#include "pictures/picture_encoding.h"
#include "pictures/picture_scaling.h"
#include "screens/picture_sending.h"
#include "screens/terminal_query.h"
#include "screens/text_screens.h"
#include "fake_fonts.h"

namespace tavolen {
namespace {

using fake::DoorNode;
using rip::TerminalWindow;

// The byte string the door sends to ask a terminal about itself. Tests use it both as a trigger
// for scripted answers and to count how many rounds of questions were sent.
const std::string questions = terminal_questions();
// Kept here so that a test can draw the same picture on its own canvas and compute the bytes the
// door should send. It must stay equal to the fake node's screen A, or the comparison fails.
const std::string harbour = "!|*|c0F|L00001010|#|#|#\r\n";  // the fake node's screen A

// Sizes as the terminals answer them.
std::string area(int width, int height) { return "\033[4;" + std::to_string(height) + ";" + std::to_string(width) + "t"; }
// These helpers take width before height, but the reports put height first: cell(6, 13) gives
// "\033[6;13;6t". The leading 4, 6 or 8 tells apart the area in pixels, the cell in pixels and the
// window in cells.
std::string cell(int width, int height) { return "\033[6;" + std::to_string(height) + ";" + std::to_string(width) + "t"; }
std::string cells(int columns, int rows) { return "\033[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t"; }
// Device attributes with a 4 among them, which announces sixel graphics. With no other answer,
// this is enough for the sixel form and UTF-8 text, while the window stays the default one.
const std::string vt340 = "\033[?64;1;2;4;6;9;15;16;17;18;21;22;28c";
const std::string syncterm = "\033[=67;84;101;114;109;1;324c";
// The id 31 belongs to the door's own graphics question. The parser accepts an OK for that id
// alone, so a reply with i=32 does not count as support.
const std::string kitty_ok = "\033_Gi=31;OK\033\\";

// One terminal's reply and everything that should follow from it. Two tests walk this table: one
// feeds the answer straight to the parsing and placing functions, the other has a simulated caller
// send it to the whole door, so a new row must hold for both.
struct TerminalCase {
  const char* terminal;
  std::string answer;
  PictureForm form;
  TextCharset charset;
  // In order: columns, rows, cell width and height, area width and height, then the largest sixel
  // width and height. A zero stands for a size that the terminal did not report.
  TerminalWindow window;
  rip::PicturePlace graphics;  // row, column, width, height in pixels, prompt row
  rip::PicturePlace blocks;    // row, column, width, height in cells, prompt row
  double shape;                // the picture's width to height on the caller's screen
};

// Sizes left out of an answer are derived where possible: the mlterm row has no cell report, so
// 640 / 80 gives 8 and 384 / 24 gives 16. Claims out of range are dropped altogether, which leaves
// the default window. Places count rows and columns from 1.
const TerminalCase terminal_cases[] = {
    {"xterm -ti vt340, 80x24 of 6x13", area(480, 312) + cell(6, 13) + cells(80, 24) + "\033[?2;0;1000;1000S" + vt340,
     PictureForm::sixel, TextCharset::utf8, {80, 24, 6, 13, 480, 312, 1000, 1000},
     {1, 8, 392, 294, 24}, {1, 8, 66, 23, 24}, 4.0 / 3},
    {"xterm -ti vt340, 80x24 of 10x20", area(800, 480) + cell(10, 20) + cells(80, 24) + "\033[?2;0;1000;1000S" + vt340,
     PictureForm::sixel, TextCharset::utf8, {80, 24, 10, 20, 800, 480, 1000, 1000},
     {1, 10, 608, 456, 24}, {1, 10, 61, 23, 24}, 4.0 / 3},
    {"mlterm, 80x24 of 8x16, no cell size", area(640, 384) + cells(80, 24) + "\033[?63;1;2;3;4;7;29c",
     PictureForm::sixel, TextCharset::utf8, {80, 24, 8, 16, 640, 384, 0, 0},
     {1, 10, 488, 366, 24}, {1, 10, 61, 23, 24}, 4.0 / 3},
    {"SyncTERM, EGA 640x350", area(640, 350) + cell(8, 14) + cells(80, 25) + syncterm, PictureForm::sixel,
     TextCharset::cp437, {80, 25, 8, 14, 640, 350, 0, 0}, {1, 2, 614, 336, 25}, {1, 2, 77, 24, 25}, 640.0 / 350},
    {"SyncTERM, 80x25 640x400", area(640, 400) + cell(8, 16) + cells(80, 25) + syncterm, PictureForm::sixel,
     TextCharset::cp437, {80, 25, 8, 16, 640, 400, 0, 0}, {1, 2, 614, 384, 25}, {1, 2, 77, 24, 25}, 640.0 / 400},
    {"only the device attributes", vt340, PictureForm::sixel, TextCharset::utf8, rip::kDefaultWindow,
     {1, 8, 392, 294, 24}, {1, 8, 66, 23, 24}, 4.0 / 3},
    {"nothing", "", PictureForm::blocks, TextCharset::cp437, rip::kDefaultWindow, {1, 8, 392, 294, 24},
     {1, 8, 66, 23, 24}, 4.0 / 3},
    {"kitty, 80x24 of 10x20", kitty_ok + area(800, 480) + cell(10, 20) + cells(80, 24) + "\033[?62;c",
     PictureForm::kitty, TextCharset::utf8, {80, 24, 10, 20, 800, 480, 0, 0}, {1, 10, 608, 456, 24},
     {1, 10, 61, 23, 24}, 4.0 / 3},
    {"sixel and kitty's (WezTerm-like)", kitty_ok + area(800, 480) + cell(10, 20) + cells(80, 24) + "\033[?65;4;6;18;22c",
     PictureForm::sixel_or_kitty, TextCharset::utf8, {80, 24, 10, 20, 800, 480, 0, 0}, {1, 10, 608, 456, 24},
     {1, 10, 61, 23, 24}, 4.0 / 3},
    {"a claim past every bound", area(99999, 99999) + cell(0, 13) + cells(5, 2) + "\033[?2;0;0;0S" + vt340,
     PictureForm::sixel, TextCharset::utf8, rip::kDefaultWindow, {1, 8, 392, 294, 24}, {1, 8, 66, 23, 24}, 4.0 / 3},
    {"a small sixel limit", area(800, 480) + cell(10, 20) + cells(80, 24) + "\033[?2;0;400;300S" + vt340,
     PictureForm::sixel, TextCharset::utf8, {80, 24, 10, 20, 800, 480, 400, 300}, {1, 21, 400, 300, 16},
     {1, 10, 61, 23, 24}, 4.0 / 3},
};

// A picture's place is inside the window: its columns and rows, and the prompt's row below the rows it
// covers, which is never past the last.
void expect_inside(const rip::PicturePlace& place, const TerminalWindow& window, int cell_width, int cell_height) {
  // Rounds up, since a partly covered cell is still taken. A picture 392 pixels wide in cells of 6
  // takes 397 / 6 = 66 columns, and 294 pixels high in cells of 13 takes 306 / 13 = 23 rows. From
  // row 1 that puts the prompt on row 24.
  const int columns = (place.width + cell_width - 1) / cell_width;
  const int rows = (place.height + cell_height - 1) / cell_height;
  EXPECT_LE(place.column - 1 + columns, window.columns);
  EXPECT_EQ(place.prompt_row, place.row + rows);
  EXPECT_LE(place.prompt_row, window.rows);
}

// Follows each answer through the whole chain without a door: parsed answers, then form and
// charset, then the window, then the two places. Both places are checked for every row, even
// though a terminal receives just one kind of picture.
TEST(PictureWindow, EachTerminalsAnswersGiveAPictureInsideItsWindowInTheScreensShape) {
  for (const TerminalCase& c : terminal_cases) {
    SCOPED_TRACE(c.terminal);
    const TerminalAnswers answers = terminal_answers(c.answer);
    const TerminalPictures pictures = pictures_for_answers(answers);
    EXPECT_EQ(pictures.form, c.form);
    EXPECT_EQ(pictures.charset, c.charset);
    const TerminalWindow window = window_for_answers(answers, rip::kDefaultWindow);
    EXPECT_EQ(window, c.window);
    // The flag is false for the form that is kitty's alone. A terminal that takes both protocols
    // still counts as a sixel one here, because the sixel stream may be the one sent.
    const rip::PicturePlace graphics = rip::graphics_place(window, c.form != PictureForm::kitty);
    EXPECT_EQ(graphics, c.graphics);
    expect_inside(graphics, window, window.cell_width, window.cell_height);
    // A sixel band is six pixels high, so 294 is 49 bands and 456 is 76. The rule is checked for
    // kitty's pictures too, which lets one scaled image serve both protocols.
    EXPECT_EQ(graphics.height % 6, 0) << "whole sixel bands";
    // Windows with a sixel size limit are left out of the ratio check; their place is still
    // compared exactly above.
    if (window.largest_sixel_width == 0) {
      EXPECT_NEAR(static_cast<double>(graphics.width) / graphics.height, c.shape, 0.01);
    }
    const rip::PicturePlace blocks = rip::block_art_place(window);
    EXPECT_EQ(blocks, c.blocks);
    expect_inside(blocks, window, 1, 1);
    // Block art's cells take the picture's shape on the caller's screen.
    const double cells_shape = static_cast<double>(blocks.width * window.cell_width) / (blocks.height * window.cell_height);
    // The tolerance is wider than for graphics because block art can only grow by whole cells: 66
    // x 6 by 23 x 13 pixels is 396 by 299, a ratio of 1.324 against 1.333.
    EXPECT_NEAR(cells_shape, c.shape, 0.1);
  }
}

// Runs a full call for each terminal: main menu, chooser, screen A, Enter, chooser, exit, quit.
// The expected picture comes from picture_bytes with the table's form, charset and window, so a
// difference means that the door chose other values or sent the parts in another order.
TEST(PictureWindow, TheDoorSendsEachTerminalItsPictureSizedAndPlaced) {
  for (const TerminalCase& c : terminal_cases) {
    SCOPED_TRACE(c.terminal);
    DoorNode node;
    node.fake.platform.pictures.without_rip = WithoutRip::pictures;
    // The device attributes request triggers the reply. With an empty answer no reply is scripted
    // at all, so the door has to go on with its questions unanswered.
    if (!c.answer.empty()) node.on("\033[c", c.answer, 0.05);
    const std::string opening = text_opening();
    node.on(text_main_menu(c.charset), "S");
    node.on(text_chooser(DoorNode::screens_as_shown(), c.charset), "A");
    node.on(text_enter_prompt(c.charset), "\r");
    node.on(text_chooser(DoorNode::screens_as_shown(), c.charset), "X");
    node.on(text_main_menu(c.charset), "Q");
    EXPECT_EQ(node.run(), 0);
    rip::Canvas canvas(test_fonts());
    canvas.run_lines(rip::screen_lines(harbour));
    int prompt_row = 0;
    // Sets prompt_row as well as returning the bytes. The bytes must end by moving the cursor to
    // that row, because the Enter prompt is sent straight after them.
    const std::string picture = picture_bytes(canvas, c.form, c.charset, c.window, prompt_row);
    EXPECT_NE(node.sent().find(text_chooser(DoorNode::screens_as_shown(), c.charset) + opening + picture +
                               text_enter_prompt(c.charset)),
              std::string::npos);
    const int expected_row = c.form == PictureForm::blocks ? c.blocks.prompt_row : c.graphics.prompt_row;
    EXPECT_EQ(prompt_row, expected_row);
    EXPECT_TRUE(picture.ends_with("\033[" + std::to_string(expected_row) + ";1H"));
    // For the first table row this reads "The caller's window: 80x24 cells of 6x13 pixels."
    const std::string window_line = "The caller's window: " + std::to_string(c.window.columns) + "x" +
                                    std::to_string(c.window.rows) + " cells of " + std::to_string(c.window.cell_width) +
                                    "x" + std::to_string(c.window.cell_height) + " pixels.";
    const auto& lines = node.console_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), window_line), lines.end()) << window_line;
  }
}

TEST(PictureWindow, ATerminalOfBothProtocolsGetsTheSmallerStream) {
  rip::Canvas canvas(test_fonts());
  canvas.run("|S0104|B0000HR9P|c0F|L0000HR9P|C8C4V3C|@0A0AHello");
  const TerminalWindow window{80, 24, 10, 20, 800, 480, 0, 0};
  const rip::PicturePlace place = rip::graphics_place(window, true);
  const rip::PaletteImage scaled = rip::scaled_picture(rip::picture_of(canvas), place.width, place.height);
  const std::string sixel = rip::sixel_picture(scaled);
  const std::string kitty = rip::kitty_picture(scaled);
  int row = 0;
  const std::string sent = picture_bytes(canvas, PictureForm::sixel_or_kitty, TextCharset::utf8, window, row);
  // On equal sizes the sixel stream is chosen. Both streams are made from the same scaled image
  // and framed by the same cursor moves, so comparing their bare lengths decides it.
  const std::string& smaller = sixel.size() <= kitty.size() ? sixel : kitty;
  EXPECT_EQ(sent, "\033[1;10H" + smaller + "\033[24;1H");
  EXPECT_EQ(picture_bytes(canvas, PictureForm::sixel, TextCharset::utf8, window, row), "\033[1;10H" + sixel + "\033[24;1H");
  EXPECT_EQ(picture_bytes(canvas, PictureForm::kitty, TextCharset::utf8, window, row), "\033[1;10H" + kitty + "\033[24;1H");
}

// The second argument of window_for_answers fills what the answers leave open. With only an area
// of 1000 by 600, the setting's 132 by 50 cells stay and the cell becomes 1000 / 132 = 7 by 600 /
// 50 = 12. When the cell size of 10 by 20 is reported as well, the cells are computed instead: 100
// by 30.
TEST(PictureWindow, TheWindowSettingStandsForATerminalThatTellsNothing) {
  struct Case {
    const char* answer;
    TerminalWindow window;
  };
  const TerminalWindow assumed{132, 50, 10, 20, 0, 0, 0, 0};
  const Case cases[] = {
      {"\033[?62;4c", assumed},
      // The terminal's own word wins; what it leaves out comes from the others, then the setting.
      {"\033[8;30;100t\033[?62;4c", {100, 30, 10, 20, 0, 0, 0, 0}},
      {"\033[4;600;1000t\033[?62;4c", {132, 50, 7, 12, 1000, 600, 0, 0}},
      {"\033[4;600;1000t\033[6;20;10t\033[?62;4c", {100, 30, 10, 20, 1000, 600, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(caller::escape_bytes(c.answer));
    EXPECT_EQ(window_for_answers(terminal_answers(c.answer), assumed), c.window);
  }
}

TEST(PictureWindow, AnswersAreFoundAmongNoiseAndHalfAnswersAreNot) {
  // The area report is cut off by the next escape, so it must yield nothing and must not swallow
  // the cell report behind it. Stray letters and a graphics reply between the reports must not
  // stop the later ones from being found.
  TerminalAnswers answers = terminal_answers("xx\033[4;312;480\033[6;13;6tq\033_Gi=31;OK\033\\\033[8;24;80t\033[?2;1;0S");
  EXPECT_EQ(answers.area_width, 0) << "a report without its final byte";
  EXPECT_EQ(answers.cell_width, 6) << "the report behind it is read on its own";
  EXPECT_EQ(answers.columns, 80);
  EXPECT_EQ(answers.rows, 24);
  EXPECT_TRUE(answers.kitty_graphics);
  EXPECT_EQ(answers.sixel_width, 0) << "a failed sixel report (status 1) gives no size";
  EXPECT_FALSE(answers.attributes);
  EXPECT_FALSE(terminal_answers("\033_Gi=31;ENOENT:unsupported\033\\").kitty_graphics);
  EXPECT_FALSE(terminal_answers("\033_Gi=32;OK\033\\").kitty_graphics);
}

// A terminal that swallows the escape sequences behind the RIPscrip query until it has been asked once
// more: it answers the second round, within the second.
TEST(PictureWindow, UnansweredQuestionsAreAskedOnceMoreWithinTheSecond) {
  const std::string mlterm = area(640, 384) + cells(80, 24) + "\033[?63;1;2;3;4;7;29c";
  DoorNode node;
  node.fake.platform.pictures.without_rip = WithoutRip::pictures;
  // The two scripted entries have the same trigger and are used in turn: the first round of
  // questions gets an empty reply, the second the real one.
  node.on(questions, "", 0.01);  // the first round: swallowed
  node.on(questions, mlterm, 0.02);
  node.on(text_main_menu(TextCharset::utf8), "Q");
  EXPECT_EQ(node.run(), 0);
  const std::string& sent = node.sent();
  EXPECT_TRUE(sent.starts_with(fake::query + questions + questions + text_opening() + text_main_menu(TextCharset::utf8)));
  const std::vector<double>& at = node.fake.world.sent_at;
  ASSERT_GE(at.size(), 4u);
  // The times are those of the door's sends: index 1 is the first round of questions and index 2
  // the second, half a second later. The reply takes another 0.02 seconds, so the opening at index
  // 3 follows after 0.52.
  EXPECT_NEAR(at[2] - at[1], 0.5, 0.01);
  EXPECT_NEAR(at[3] - at[1], 0.52, 0.01);
  const auto& lines = node.console_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "No RIPscrip: pictures as sixel graphics, text in UTF-8."), lines.end());
}

// ---------------------------------------------------------------------------------------------------
// Block art read back

// A terminal's cells as far as block art needs: characters, colours, the cursor, and the wrap: at once
// after the last column (ANSI-BBS terminals), or deferred to the next character (xterm and its kind).
class CellTerminal {
 public:
  // Rows come before columns here, unlike in the size helpers above. The screen starts filled with
  // spaces in light grey on black, colours 7 and 0.
  CellTerminal(int rows, int columns, bool wraps_at_once)
      : rows_(rows), columns_(columns), at_once_(wraps_at_once),
        cells_(static_cast<std::size_t>(rows * columns), Cell{" ", 7, 0}) {}

  // Holds one character as UTF-8 text and its colours as PC colour numbers from 0 to 15, so that a
  // cell can be compared directly with a rip::BlockCell.
  struct Cell {
    std::string character;
    int foreground;
    int background;
  };

  // Follows UTF-8 text, CR, LF, CUP, ED and SGR.
  void follow(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        // Passes on the parameters without the introducer and the final byte: "\033[24;16H"
        // arrives as "24;16" and 'H'. Finals that control() does not know, such as the K of erase
        // line, change nothing.
        control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (c == '\r') {
        column_ = 0;
        pending_ = false;
        ++i;
      } else if (c == '\n') {
        line_feed();
        ++i;
      } else {
        // The lead byte gives the length of the UTF-8 sequence: the block glyphs begin with 0xE2
        // and so take three bytes. However many bytes it has, a character fills one cell, which is
        // why CP437 output has to be converted before it is followed.
        std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        put(std::string(bytes.substr(i, length)));
        i += length;
      }
    }
  }

  const Cell& at(int row, int column) const { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }
  int scrolled() const { return scrolled_; }
  int cursor_row() const { return row_; }

 private:
  // Moves down but keeps the column. On the bottom row the top row is dropped, a blank one is
  // added and the scroll is counted; tests use that count to prove that a picture did not push
  // itself off the screen.
  void line_feed() {
    pending_ = false;
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    ++scrolled_;
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(static_cast<std::size_t>(rows_ * columns_), Cell{" ", 7, 0});
  }

  void put(const std::string& character) {
    // A deferred wrap is carried out only when another character arrives. A cursor move, CR or LF
    // in between cancels it, so a full last row followed by a cursor move does not scroll.
    if (pending_) {
      column_ = 0;
      line_feed();
    }
    cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = {character, foreground_ + (bold_ ? 8 : 0), background_};
    if (column_ + 1 < columns_) {
      ++column_;
    } else if (at_once_) {
      // Here the wrap happens with the last column itself, so filling the bottom right cell
      // scrolls at once. Block art that takes every column must therefore stay above the last row.
      column_ = 0;
      line_feed();
    } else {
      pending_ = true;
    }
  }

  void control(std::string_view parameters, char final) {
    std::vector<int> numbers;
    std::size_t at = 0;
    // Splits at semicolons and reads an empty parameter as 0. The loop runs once even for an empty
    // string, so numbers[0] exists for every sequence, and a bare "\033[H" goes home.
    while (at <= parameters.size()) {
      std::size_t end = std::min(parameters.find(';', at), parameters.size());
      numbers.push_back(end == at ? 0 : std::stoi(std::string(parameters.substr(at, end - at))));
      at = end + 1;
    }
    if (final == 'H') {
      // The sequence counts from 1 and the fields from 0: "24;16" becomes row 23, column 15. A
      // missing or zero value means 1, and values past the edge stop at the edge.
      row_ = std::clamp(std::max(numbers[0], 1) - 1, 0, rows_ - 1);
      column_ = std::clamp((numbers.size() > 1 ? std::max(numbers[1], 1) : 1) - 1, 0, columns_ - 1);
      pending_ = false;
    } else if (final == 'J') {
      // Every J clears the whole screen, whatever its parameter, and leaves the cursor where it
      // is. The blanks take the current background, so the colour set before a clear decides what
      // the screen looks like.
      std::fill(cells_.begin(), cells_.end(), Cell{" ", 7, background_});
    } else if (final == 'm') {
      // ANSI and PC numbering swap red with blue and yellow with cyan. 31 becomes 4, 44 becomes 1,
      // and a bold 33 becomes 6 + 8 = 14.
      constexpr int pc_of_ansi[] = {0, 4, 2, 6, 1, 5, 3, 7};
      for (int n : numbers) {
        // Parameters apply from left to right, so in "0;37;40" the reset comes first and the
        // colours after it stay.
        if (n == 0) {
          foreground_ = 7;
          background_ = 0;
          bold_ = false;
        }
        if (n == 1) bold_ = true;
        if (n >= 30 && n <= 37) foreground_ = pc_of_ansi[n - 30];
        if (n >= 90 && n <= 97) foreground_ = pc_of_ansi[n - 90] + 8;
        if (n >= 40 && n <= 47) background_ = pc_of_ansi[n - 40];
        if (n >= 100 && n <= 107) background_ = pc_of_ansi[n - 100] + 8;
      }
    }
  }

  int rows_;
  int columns_;
  bool at_once_;
  std::vector<Cell> cells_;
  // Row and column count from 0, while the places and prompt rows in the tests count from 1.
  int row_ = 0;
  int column_ = 0;
  // True after a character in the last column of a terminal that defers the wrap; the column then
  // still points at that last cell.
  bool pending_ = false;
  int scrolled_ = 0;
  int foreground_ = 7;
  int background_ = 0;
  bool bold_ = false;
};

// The glyphs by BlockGlyph.
const char* glyph_text[] = {"▀", "▄", "█", "░", "▒", "▓"};

// Plays the opening, the art and the prompt into the simulated terminal and compares each cell
// with what rip::block_cells computes for the same size. Both wrap behaviours must give the same
// screen, so the art may not rely on either one to reach its next row.
TEST(BlockArtPlacement, EveryCellInItsPlaceWhereverTheTerminalWraps) {
  rip::Canvas canvas(test_fonts());
  canvas.run("|S0104|B0000HR9P|c0F|L0000HR9P|L00009PHR|C8C4V3C|c0E|R1010GG9A|S0902|B5050A0A0|@0A0AHello");
  const TerminalWindow windows[] = {
      rip::kDefaultWindow,
      {80, 25, 8, 16, 640, 400, 0, 0},  // SyncTERM: 77 of 80 columns
      {80, 50, 6, 13, 0, 0, 0, 0},      // tall: the art takes every column
      {40, 30, 8, 16, 0, 0, 0, 0},      // narrow and tall: every column too
      {132, 43, 10, 20, 0, 0, 0, 0},
  };
  for (const TerminalWindow& window : windows) {
    for (TextCharset charset : {TextCharset::cp437, TextCharset::utf8}) {
      for (bool at_once : {true, false}) {
        SCOPED_TRACE(std::to_string(window.columns) + "x" + std::to_string(window.rows) +
                     (charset == TextCharset::utf8 ? " UTF-8" : " CP437") + (at_once ? ", wraps at once" : ", defers the wrap"));
        int prompt_row = 0;
        const std::string art = picture_bytes(canvas, PictureForm::blocks, charset, window, prompt_row);
        const rip::PicturePlace place = rip::block_art_place(window);
        CellTerminal terminal(window.rows, window.columns, at_once);
        const std::string bytes = text_opening() + art + text_enter_prompt(charset);
        terminal.follow(charset == TextCharset::utf8 ? bytes : in_charset(bytes, TextCharset::utf8));
        EXPECT_EQ(terminal.scrolled(), 0);
        EXPECT_EQ(terminal.cursor_row() + 1, prompt_row);
        EXPECT_EQ(prompt_row, place.prompt_row);
        const rip::BlockCharset block_charset = charset == TextCharset::utf8 ? rip::BlockCharset::utf8 : rip::BlockCharset::cp437;
        const std::vector<rip::BlockCell> cells =
            rip::block_cells(canvas.pixels(), canvas.colours(), block_charset, {place.width, place.height});
        // Mismatches are counted, so a shifted picture gives one failure with a number instead of
        // one for each cell.
        int wrong = 0;
        for (int row = 0; row < place.height; ++row) {
          for (int column = 0; column < place.width; ++column) {
            const rip::BlockCell& cell = cells[static_cast<std::size_t>(row * place.width + column)];
            // The place counts from 1 and the terminal from 0, hence the two subtractions.
            const CellTerminal::Cell& seen = terminal.at(place.row - 1 + row, place.column - 1 + column);
            wrong += seen.character != glyph_text[static_cast<int>(cell.glyph)] || seen.foreground != cell.foreground ||
                     seen.background != cell.background;
          }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(terminal.at(prompt_row - 1, 1).character, "-") << "the prompt on its row";
        if (place.width == window.columns) {
          EXPECT_GT(place.column + place.width - 1, window.columns - 1) << "the last column is written";
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// The idle warning and the closing lines

TEST(PictureWindow, TheIdleWarningOverAPictureScrollsNothingAndTheClosingLinesStandOnBlack) {
  // The script ends at the Enter prompt, so the simulated caller never presses a key there. The
  // warning and then the closing lines must be all that follows the prompt.
  DoorNode node;
  node.fake.platform.pictures.without_rip = WithoutRip::pictures;
  node.on("\033[c", "\033[0c", 0.05);  // an ANSI terminal: block art in CP437, the default window
  node.on(text_main_menu(TextCharset::cp437), "S");
  node.on(text_chooser(DoorNode::screens_as_shown(), TextCharset::cp437), "A");
  EXPECT_EQ(node.run(), 0);  // the caller waits at the picture until the door times them out
  const std::string& sent = node.sent();
  const std::string prompt = text_enter_prompt(TextCharset::cp437);
  const std::size_t picture_end = sent.find(prompt);
  ASSERT_NE(picture_end, std::string::npos);
  // The warning goes to rows 22 and 23 by absolute cursor moves and without line feeds, then puts
  // the cursor back behind the prompt on row 24. A line feed on the bottom row would scroll the
  // picture.
  const std::string warning = "\033[22;1H\033[2K  \033[1;37mYou have another minute to execute a command, or\033[0m"
                              "\033[23;1H\033[2K\033[1;37m  you will be returned to the BBS!\033[0m\033[24;16H";
  // Black is set before the clear because terminals may fill the cleared screen with the current
  // background; the other order could leave a white screen under the bright white text.
  const std::string closing = "\033[0;37;40m\033[2J\033[H\033[1;37m This door was made in Vestria! \033[1;33;44m * \033[0m\r\n\r\n";
  EXPECT_EQ(sent.substr(picture_end + prompt.size()), warning + closing);
  // The terminal that wraps at once is the stricter choice, since it scrolls as soon as the bottom
  // right cell is written.
  CellTerminal terminal(24, 80, true);
  terminal.follow(in_charset(sent.substr(0, picture_end + prompt.size()) + warning, TextCharset::utf8));
  EXPECT_EQ(terminal.scrolled(), 0);
  EXPECT_EQ(terminal.at(23, 1).character, "-") << "the prompt stays";
  EXPECT_EQ(terminal.at(21, 2).character, "Y");
  EXPECT_EQ(terminal.at(22, 2).character, "y");
  // The closing lines clear to black and write bright white on it.
  CellTerminal closed(24, 80, true);
  // The whole stream goes in without conversion from CP437. What the earlier bytes leave on the
  // screen does not matter, because the closing lines clear it before they write.
  closed.follow(sent);
  EXPECT_EQ(closed.at(0, 1).character, "T");
  // Bold adds 8 to the light grey 7, which makes bright white.
  EXPECT_EQ(closed.at(0, 1).foreground, 15);
  EXPECT_EQ(closed.at(0, 1).background, 0);
  EXPECT_EQ(closed.at(5, 5).background, 0);
}

}  // namespace
}  // namespace tavolen
