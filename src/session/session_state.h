// The session record: the per-caller values, the two tables filled at start-up, and the rest of what a
// session notes as it runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal_window.h"

namespace tavolen {

// Texts are byte strings of the PC character set, compared byte for byte.
using Text = std::string;

// How the screens reach the caller: as RIPscrip, or, for a terminal without it, as ANSI text screens
// with the chosen screens drawn by the door as pictures.
enum class Rendition { rip, text };
// The form of those pictures: block art, sixel graphics, kitty's graphics, or, for a terminal that takes
// both, whichever of sixel and kitty's is smaller on the line for each picture.
enum class PictureForm { blocks, sixel, kitty, sixel_or_kitty };
// The character set of the text screens and of block art.
enum class TextCharset { cp437, utf8 };

struct SessionState {
  Text caller_name;
  Text baud_text;
  std::int32_t baud_rate = 0;  // wide enough for any real line speed; only whether it is 0 matters
  std::int16_t security_level = 0;
  std::int16_t minutes_allowed = 0;
  std::int16_t minutes_left = 0;
  double start_time = 0;  // seconds since midnight
  bool start_time_read = false;  // the clock has been read for start_time
  std::int16_t port_number = 0;
  bool is_local = false;
  bool rip_capable = false;
  Text crlf;
  Text date_line;
  float dv_version = 0;
  Text program_title;
  Text version_text;
  double activity_mark = 0;  // seconds since midnight
  Text clock_text;
  // Chosen once per session, before the first screen; a RIPscrip caller keeps the first values.
  Rendition rendition = Rendition::rip;
  PictureForm picture_form = PictureForm::blocks;
  TextCharset charset = TextCharset::cp437;
  // The caller's window as the terminal told it, or as assumed.
  TerminalWindow window;
  // The row of the Enter prompt below the picture on the caller's screen; 0 on every other screen.
  int picture_prompt_row = 0;
};

// What the routines below the screens send as the session's rendition has it (closing_rendition.h).
struct ClosingRendition;

// The first 35 lines of the drop file, indexed 1 to 35 (index 0 is unused).
struct DropFileLines {
  static constexpr int count = 35;
  std::array<Text, count + 1> lines{};
  Text& operator[](int index) { return lines.at(index); }
  const Text& operator[](int index) const { return lines.at(index); }
};

struct ScreenEntry {
  Text file_name;  // no_screen_name for an entry whose line names no file
  Text description;
};

// The file name the door gives an entry of the screen list that names no file.
inline const Text no_screen_name = "No Screen Here Yet";

// The twenty screens on offer, indexed 1 to 20 for the chooser letters A to T (index 0 is unused).
struct ScreenList {
  static constexpr int count = 20;
  std::array<ScreenEntry, count + 1> entries{};
  ScreenEntry& operator[](int index) { return entries.at(index); }
  const ScreenEntry& operator[](int index) const { return entries.at(index); }
};

// The session record: the per-caller values, the two tables and what the start-up and the events note
// for the rest of the session. Plain data, which the routines read and fill.
struct SessionRecord {
  SessionState state;
  DropFileLines drop_file_lines;
  ScreenList screen_list;
  Text command_key;
  Text drop_file_dir;
  int stop_signal = 0;  // the signal that asked the door to stop, for the stop handler
  // How the session is ending, for the transcript's closing line: set by the routine or handler that
  // ends it ("the caller quit", "carrier lost"); empty for an orderly return without a note.
  Text ending;
  // What the closing lines, a failure's notice and the inactivity warning send for the session's
  // rendition (closing_rendition.h): set with the rendition; none yet means RIPscrip's.
  const ClosingRendition* closing_rendition = nullptr;
};

}  // namespace tavolen
