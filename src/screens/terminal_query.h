// Asking a terminal without RIPscrip what it can show and how large its window is: kitty's graphics
// query, the window's size in pixels, a cell's size, the text area in cells, the largest sixel image,
// and last the primary device attributes, which every such terminal answers and whose answer ends the
// wait.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pictures/picture_layout.h"
#include "session/door.h"

namespace tavolen {

// What a terminal can show, as the door judges from its answers.
struct TerminalPictures {
  PictureForm form = PictureForm::blocks;
  TextCharset charset = TextCharset::cp437;
};

// Everything a terminal answered; 0 for a size it did not give (or gave out of bounds).
struct TerminalAnswers {
  std::optional<std::string> attributes;  // the first whole device attributes answer
  bool kitty_graphics = false;            // "ESC _ G i=31;OK ESC \"
  int area_width = 0;                     // CSI 4 ; height ; width t (1 to 10000)
  int area_height = 0;
  int cell_width = 0;                     // CSI 6 ; height ; width t (1 to 100)
  int cell_height = 0;
  int columns = 0;                        // CSI 8 ; rows ; columns t (20 to 1000, 3 to 1000)
  int rows = 0;
  int sixel_width = 0;                    // CSI ? 2 ; 0 ; width ; height S (1 to 10000)
  int sixel_height = 0;
  bool operator==(const TerminalAnswers&) const = default;
};

// The questions the door sends, in their order, behind a lone ESC for a terminal that swallows the
// first escape behind the RIPscrip query: kitty's before the device attributes, so that a terminal's
// answer to it comes first; the sizes before them too, so that none is still on its way when the
// device attributes answer ends the wait.
std::string terminal_questions();

// The first whole device-attributes answer in `received` ("ESC [", an optional "?" or "=", digits and
// semicolons, then "c"); nothing while none is complete.
std::optional<std::string_view> attributes_answer(std::string_view received);

// Every answer found in `received`, whatever came between them or around them.
TerminalAnswers terminal_answers(std::string_view received);

// What an answer means: a DEC-style answer ("ESC [ ? ... c") shows sixel when it lists attribute 4 and
// takes UTF-8; SyncTERM's answer ("ESC [ = 67;84;101;114;109; ... c") shows sixel in CP437; anything
// else, or nothing, gets block art in CP437.
TerminalPictures pictures_for_answer(std::optional<std::string_view> answer);

// What all the answers mean: as the device attributes say, and kitty's graphics for a terminal that
// answered kitty's query (sixel or kitty's, whichever is smaller, for one that takes both), in UTF-8.
TerminalPictures pictures_for_answers(const TerminalAnswers& answers);

// The caller's window: each size as the terminal gave it, what it did not give worked out from the
// others where they tell it, and from `assumed` where they do not.
rip::TerminalWindow window_for_answers(const TerminalAnswers& answers, const rip::TerminalWindow& assumed);

// Asks the caller's terminal its questions, waits at most a second for the answers, and sets the
// session's text rendition, picture form, character set and window (the sysop's settings may force
// the first two and set the window assumed), with one console line saying which. A terminal that has
// not answered the device attributes in half a second is asked once more: some terminal programs
// swallow the first escape sequence behind the RIPscrip query. Bytes that are no part of the answers
// are dropped, as the main menu drops whatever the caller sent before it anyway.
void choose_text_rendition(Door& door);

}  // namespace tavolen
