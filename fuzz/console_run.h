// The console model and its painters, over any sequence of console operations with any bytes: the
// model follows a reference screen written from the console's rules (print at the cursor in the
// current colours, wrap after column 80, a line end to column 1 of the next row, scrolling inside the
// view port, tabs, clearing, colours), its cursor stays inside the 80 by 25 screen; the transcript
// painter writes each finished line of the scrolling region as UTF-8 text of one printable glyph per
// byte; and the curses painter sends nothing but printable glyphs and its own control sequences (never
// an operating-system command, a device-control string or a raw control byte), its cursor on the screen.
#pragma once

#define NCURSES_WIDECHAR 1
#include <curses.h>
#undef OK

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <memory>
#include <utility>

#include "fuzz_support.h"
#include "platform/local_console.h"
#include "platform/ncurses_console.h"
#include "platform/transcript_display.h"

namespace tavolen::fuzz {

// The screen as the rules describe it, kept apart from the model.
struct ReferenceScreen {
  std::array<std::array<ConsoleCell, console_columns>, console_rows> cells{};
  int row = 1, column = 1, top = 1, bottom = console_rows, foreground = 7, background = 0;

  ReferenceScreen() { blank(1, console_rows); }
  // Takes over the model's state after an operation the reference does not follow itself.
  void take(const ConsoleModel& model) {
    for (int r = 1; r <= console_rows; ++r) {
      for (int c = 1; c <= console_columns; ++c) cells[r - 1][c - 1] = model.cell(r, c);
    }
    row = model.cursor_row();
    column = model.cursor_column();
    top = model.view_top();
    bottom = model.view_bottom();
    foreground = model.foreground();
    background = model.background();
  }
  ConsoleCell blank_cell() const {
    return {' ', static_cast<std::uint8_t>(foreground & 15), static_cast<std::uint8_t>(background), false};
  }
  void blank(int from, int to) {
    for (int r = from; r <= to; ++r) cells[r - 1].fill(blank_cell());
  }
  void line_end() {
    column = 1;
    if (row < bottom) {
      ++row;
      return;
    }
    for (int r = top; r < bottom; ++r) cells[r - 1] = cells[r];
    blank(bottom, bottom);
  }
  void glyph(std::uint8_t byte) {
    if (column > console_columns) line_end();
    cells[row - 1][column - 1] = {byte, static_cast<std::uint8_t>(foreground & 15),
                                  static_cast<std::uint8_t>(background), foreground >= 16};
    ++column;
  }
  void tab(int to) {
    to = std::clamp(to, 1, console_columns);
    if (column > to) line_end();
    while (column < to) glyph(' ');
  }
};

// Decodes UTF-8 text into code points; nothing when it is not well-formed.
inline std::optional<std::vector<char32_t>> utf8_code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return std::nullopt;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      if (i + static_cast<std::size_t>(k) >= text.size()) return std::nullopt;
      auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// What a painter writes into a file in memory, taken out after each operation. The file is emptied
// only once it has grown, since emptying it costs more than all the rest of a short input.
class Capture {
 public:
  Capture() {
    int fd = ::memfd_create("tavolen-fuzz-capture", 0);
    file_ = fd >= 0 ? ::fdopen(fd, "w+") : std::tmpfile();
    if (!file_) fail("cannot make a capture file");
  }
  std::FILE* file() const { return file_; }
  int fd() const { return fileno(file_); }
  // Everything written since the last take.
  std::string take() {
    std::fflush(file_);
    std::string bytes;
    char buffer[65536];
    for (;;) {
      ssize_t got = ::pread(fd(), buffer, sizeof buffer, taken_);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
      taken_ += got;
    }
    if (taken_ > (1 << 20)) {
      if (::ftruncate(fd(), 0) != 0) fail("cannot empty the capture file");
      std::fseek(file_, 0, SEEK_SET);
      taken_ = 0;
    }
    return bytes;
  }

 private:
  std::FILE* file_;
  off_t taken_ = 0;
};

// Each transcript line is UTF-8 of printable glyphs, one per console byte, then "\n".
inline void check_transcript_bytes(const std::string& written, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    std::size_t end = written.find('\n', at);
    require(end != std::string::npos, "every transcript line ends with a line feed");
    std::optional<std::vector<char32_t>> glyphs = utf8_code_points(std::string_view(written).substr(at, end - at));
    require(glyphs.has_value(), "the transcript is UTF-8");
    require(glyphs->size() == line.size(), "one glyph for each console byte");
    for (std::size_t i = 0; i < glyphs->size(); ++i) {
      require(printable_code_point((*glyphs)[i]), "a transcript glyph is printable");
      auto byte = static_cast<unsigned char>(line[i]);
      if (byte > 32 && byte < 127) require((*glyphs)[i] == byte, "printable ASCII stays itself");
    }
    at = end + 1;
  }
  require(at == written.size(), "nothing in the transcript but its lines");
}

// The curses painter's output: escape sequences of its own kinds (control sequences, character-set
// choices and the short ones), printable glyphs, and only CR, LF, BS, tab and bell as raw controls;
// every absolute cursor move lands inside the 80 by 25 screen.
inline void check_terminal_bytes(std::string_view out) {
  std::size_t i = 0;
  std::string glyph_run;
  auto flush_glyphs = [&] {
    std::optional<std::vector<char32_t>> glyphs = utf8_code_points(glyph_run);
    require(glyphs.has_value(), "the painter writes UTF-8");
    for (char32_t c : *glyphs) require(printable_code_point(c), "the painter writes printable glyphs");
    glyph_run.clear();
  };
  while (i < out.size()) {
    auto b = static_cast<unsigned char>(out[i]);
    if (b != 0x1b && b >= 0x20 && b != 0x7f) {
      glyph_run += out[i++];
      continue;
    }
    flush_glyphs();
    if (b != 0x1b) {
      require(b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == '\a', "only the painter's own control bytes");
      ++i;
      continue;
    }
    require(i + 1 < out.size(), "no escape cut off");
    char kind = out[i + 1];
    if (kind == '[') {
      std::size_t j = i + 2;
      while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 && static_cast<unsigned char>(out[j]) <= 0x3f) ++j;
      require(j < out.size() && out[j] >= 0x40 && out[j] <= 0x7e, "a control sequence ends in its final byte");
      std::string_view params = out.substr(i + 2, j - i - 2);
      if (out[j] == 'H' || out[j] == 'f') {
        int row = 1, column = 1;
        std::size_t semicolon = params.find(';');
        if (!params.empty() && params[0] != ';') row = std::atoi(std::string(params.substr(0, semicolon)).c_str());
        if (semicolon != std::string_view::npos) column = std::atoi(std::string(params.substr(semicolon + 1)).c_str());
        require(row >= 1 && row <= console_rows && column >= 1 && column <= console_columns, "a cursor move inside the screen");
      }
      i = j + 1;
    } else if (kind == '(' || kind == ')') {
      require(i + 2 < out.size(), "a character-set choice is whole");
      i += 3;
    } else {
      require(std::string_view("78=>MDEc").find(kind) != std::string_view::npos,
              "no operating-system command, device-control string or other escape");
      i += 2;
    }
  }
  flush_glyphs();
}

// The curses painter on a terminal of 80 by 25 that writes into a capture file; made once per run.
struct Painter {
  Capture output;
  std::unique_ptr<NcursesConsole> console;
  Painter() {
    ::setenv("TERM", "xterm", 1);
    ::setenv("LINES", "25", 1);
    ::setenv("COLUMNS", "80", 1);
    std::FILE* keys = std::fopen("/dev/null", "r");
    std::string reason;
    console = NcursesConsole::start(keys, output.file(), false, reason);
    if (!console) fail("curses cannot paint: " + reason);
  }
};

// Records what the console hands its display and passes the transcript on to the real painter.
class FuzzDisplay : public ConsoleDisplay {
 public:
  explicit FuzzDisplay(TranscriptDisplay& transcript) : transcript_(transcript) {}
  void show(const ConsoleModel& model) override {
    require(model.cursor_row() >= 1 && model.cursor_row() <= console_rows && model.cursor_column() >= 1 &&
                model.cursor_column() <= console_columns + 1,
            "the cursor inside the screen at every show");
  }
  void transcript_line(std::string_view bytes) override {
    lines.emplace_back(bytes);
    transcript_.transcript_line(bytes);
  }
  void beep() override {}
  std::vector<std::string> lines;

 private:
  TranscriptDisplay& transcript_;
};

inline void compare(const ConsoleModel& model, const ReferenceScreen& reference) {
  require(model.cursor_row() == reference.row && model.cursor_column() == reference.column, "the cursor as the rules move it");
  require(model.view_top() == reference.top && model.view_bottom() == reference.bottom, "the view port");
  for (int r = 1; r <= console_rows; ++r) {
    for (int c = 1; c <= console_columns; ++c) {
      if (!(model.cell(r, c) == reference.cells[r - 1][c - 1])) {
        fail("cell " + std::to_string(r) + "," + std::to_string(c) + " as the rules paint it");
      }
    }
  }
}

// Runs one sequence of operations; with `paint`, op 7 shows the model through the curses painter.
inline void check_console_run(InputReader input, bool paint) {
  static Capture transcript_file;
  static TranscriptDisplay transcript(transcript_file.fd(), false);
  static Painter* painter = paint ? new Painter : nullptr;  // kept to the end: curses holds its terminal
  // The transcript holds lines back until a session's opening line; open one session for the whole run
  // (its line is taken out here) so that every finished line is written as it comes.
  static const bool opened = (transcript.open_session("fuzz run"), true);
  (void)opened;
  transcript_file.take();
  FuzzDisplay display(transcript);
  LocalConsole console(display);
  ReferenceScreen reference;
  std::vector<std::string> expected_lines;
  std::string pending;
  int paints = 0;
  for (int step = 0; step < 64 && !input.empty(); ++step) {
    std::uint8_t op = input.byte();
    const ConsoleModel& model = console.model();
    bool status_line = model.view_top() == model.view_bottom() && (model.view_top() == 1 || model.view_top() == console_rows);
    switch (op % 8) {
      case 0: case 1: {  // print, with or without a line end
        std::string bytes = input.take(input.byte() % 96);
        bool line_end = op % 8 == 1;
        console.print(bytes, line_end);
        if (bytes.find('\t') != std::string::npos) {
          reference.take(console.model());  // tab stops inside a text: followed by the model, checked below
        } else {
          for (char c : bytes) reference.glyph(static_cast<std::uint8_t>(c));
          if (line_end) reference.line_end();
        }
        if (!status_line) {
          pending += bytes;
          if (line_end) expected_lines.push_back(std::exchange(pending, {}));
        }
        break;
      }
      case 2: {
        int column = static_cast<int>(input.byte() % 100) - 10;
        console.tab_to(column);
        reference.tab(column);
        break;
      }
      case 3: {
        int foreground = static_cast<int>(input.byte() % 33) - 1;
        int background = static_cast<int>(input.byte() % 9) - 1;
        console.set_colours(foreground, background);
        if (foreground >= 0) reference.foreground = foreground;
        if (background >= 0) reference.background = background;
        break;
      }
      case 4: {
        int top = 1 + input.byte() % console_rows;
        int bottom = top + input.byte() % (console_rows - top + 1);
        console.set_view_port(top, bottom);
        reference.top = top;
        reference.bottom = bottom;
        reference.row = top;
        reference.column = 1;
        break;
      }
      case 5:
        console.clear_view_port();
        reference.blank(reference.top, reference.bottom);
        reference.row = reference.top;
        reference.column = 1;
        break;
      case 6: {  // the cursor back to a place inside the view port, as the door restores it
        int row = reference.top + input.byte() % (reference.bottom - reference.top + 1);
        int column = 1 + input.byte() % console_columns;
        console.move_cursor(row, column, input.byte() % 2 == 0);
        reference.row = row;
        reference.column = column;
        break;
      }
      case 7:
        if (painter && paints++ < 4) {
          painter->console->show(console.model());
          check_terminal_bytes(painter->output.take());
          require(getcury(stdscr) >= 0 && getcury(stdscr) < console_rows && getcurx(stdscr) >= 0 &&
                      getcurx(stdscr) < console_columns,
                  "the painted cursor inside the screen");
        } else {
          console.flush();
          if (!pending.empty()) expected_lines.push_back(std::exchange(pending, {}));
        }
        break;
    }
    // The cursor after every operation; the cells, which few operations change, once at the end.
    require(console.model().cursor_row() == reference.row && console.model().cursor_column() == reference.column,
            "the cursor as the rules move it");
  }
  check_console(console.model());
  compare(console.model(), reference);
  require(display.lines == expected_lines, "the transcript holds the scrolling region's finished lines");
  check_transcript_bytes(transcript_file.take(), display.lines);
}

}  // namespace tavolen::fuzz
