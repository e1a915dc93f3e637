// What every fuzz target shares: a failed invariant that stops the run, a reference cutter of text-file
// lines written apart from the door's reader, a reader of the fuzz input, and the checks of what reaches
// the sysop's terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door_node.h"
#include "platform/console_model.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "startup/start_up.h"

namespace tavolen::fuzz {

// Stops the run with `what`: libFuzzer keeps the input that did it.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

// Stops the run with `what` when `holds` is false. The fast targets pass a literal, which costs no
// allocation while the invariant holds, and build a longer message only on the way to fail().
inline void require(bool holds, const char* what) {
  if (!holds) fail(what);
}
inline void require(bool holds, const std::string& what) {
  if (!holds) fail(what);
}

// Like require() for two byte streams; when they differ, both are written to the files named by
// $TAVOLEN_FUZZ_DUMP with ".expected" and ".got" behind, for a look at the difference.
inline void require_same(const std::string& got, const std::string& expected, const std::string& what) {
  if (got == expected) return;
  if (const char* dump = std::getenv("TAVOLEN_FUZZ_DUMP")) {
    for (const auto& [suffix, bytes] : {std::pair{".expected", &expected}, std::pair{".got", &got}}) {
      if (std::FILE* file = std::fopen((std::string(dump) + suffix).c_str(), "wb")) {
        std::fwrite(bytes->data(), 1, bytes->size(), file);
        std::fclose(file);
      }
    }
  }
  require(false, what);
}

// The lines of a text file as the door's rules define them, cut without the door's reader: a Ctrl-Z
// ends the file; a line ends at CR (an LF right after it belongs to the line end) and, with
// `lf_ends_too`, at a lone LF as well; NUL bytes are dropped; a last line without its end still counts.
inline std::vector<std::string> reference_lines(std::string_view bytes, bool lf_ends_too) {
  std::string_view file = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // bytes seen since the last line end
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' || (lf_ends_too && file[i] == '\n')) {
      lines.push_back(line);
      line.clear();
      open = false;
      if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
      continue;
    }
    open = true;
    if (file[i] != '\0') line.push_back(file[i]);
  }
  if (open) lines.push_back(line);
  return lines;
}

// The door's own files (configuration, drop file, screen list) take their line end from their first
// line: a CR first cuts as screens are cut; an LF first cuts at LF, a CR right before the LF belonging
// to the line end and any other CR staying in the line.
inline std::vector<std::string> reference_setup_lines(std::string_view bytes) {
  std::string_view file = bytes.substr(0, bytes.find('\x1a'));
  std::size_t first = file.find_first_of("\r\n");
  if (first == std::string_view::npos || file[first] == '\r') return reference_lines(bytes, false);
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < file.size(); ++i) {
    bool cr_lf = file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n';
    if (file[i] == '\n' || cr_lf) {
      lines.push_back(std::exchange(line, {}));
      open = false;
      if (cr_lf) ++i;
      continue;
    }
    open = true;
    if (file[i] != '\0') line.push_back(file[i]);
  }
  if (open) lines.push_back(line);
  return lines;
}

// The failure number a call raised, or nothing when it returned.
template <typename Call>
std::optional<int> failure_of(Call call) {
  try {
    call();
  } catch (const RuntimeFailure& failure) {
    return failure.number;
  }
  return std::nullopt;
}

// Takes the fuzz input apart piece by piece; past its end every piece is empty or zero.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return bytes_.empty(); }
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    auto b = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  std::string take(std::size_t count) {
    std::string_view piece = bytes_.substr(0, count);
    bytes_.remove_prefix(piece.size());
    return std::string(piece);
  }
  std::string rest() { return take(bytes_.size()); }

 private:
  std::string_view bytes_;
};

// A glyph that a terminal shows as a character: no C0 control, no DEL, no C1 control.
inline bool printable_code_point(char32_t c) { return c >= 32 && c != 127 && !(c >= 0x80 && c < 0xA0); }

// The console model stays in its 80 by 25 cells, and painting any cell puts a glyph on the terminal,
// never a control byte of the caller's name, a file name or a description.
inline void check_console(const ConsoleModel& model) {
  require(model.cursor_row() >= 1 && model.cursor_row() <= console_rows, "cursor row inside the screen");
  require(model.cursor_column() >= 1 && model.cursor_column() <= console_columns + 1,
          "cursor column inside the screen");
  require(model.view_top() >= 1 && model.view_top() <= model.view_bottom() &&
              model.view_bottom() <= console_rows,
          "view port inside the screen");
  // Whether each byte's glyph is printable, worked out once: the screen has 2,000 cells to look at.
  static const std::array<bool, 256> printable = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = printable_code_point(cp437_code_point(static_cast<std::uint8_t>(b)));
    return table;
  }();
  for (int row = 1; row <= console_rows; ++row) {
    for (int column = 1; column <= console_columns; ++column) {
      const ConsoleCell& cell = model.cell(row, column);
      if (!printable[cell.byte]) fail("painted glyph of byte " + std::to_string(cell.byte));
      require(cell.foreground <= 15 && cell.background <= 7, "cell colours in range");
    }
  }
}

// Each transcript line, as the transcript display writes it, holds no byte below 32 but its own "\n".
inline void check_transcript(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line == "\a") continue;  // a beep, recorded among the lines
    std::string written = cp437_to_utf8(line) + "\n";
    for (std::size_t i = 0; i + 1 < written.size(); ++i) {
      auto b = static_cast<unsigned char>(written[i]);
      if (b < 32 || b == 127) fail("transcript byte " + std::to_string(b));
    }
  }
}

// What the trap sends a caller: its screen clear and its notice.
inline const std::string trap_bytes = "\f\r\n!|*\r\n\r\nAn Error Has Occured! Please Notify Sysop!\r\n\r\n";

// The whole run's ending: status 0, and the caller's bytes end with the closing lines, the trap's bytes
// or nothing at all.
inline void check_ending(int status, const std::string& sent) {
  require(status == 0, "exit status " + std::to_string(status));
  require(sent.empty() || sent.ends_with(fake::closing_lines) || sent.ends_with(trap_bytes),
          "the session's bytes end with the closing lines or the trap's bytes");
}

// A console display that records as the fake one does and checks the cursor and view port at every
// show, and every cell once the run is over.
class CheckingDisplay : public ConsoleDisplay {
 public:
  explicit CheckingDisplay(fake::RecordingDisplay& record) : record_(record) {}
  void show(const ConsoleModel& model) override {
    require(model.cursor_row() >= 1 && model.cursor_row() <= console_rows &&
                model.cursor_column() >= 1 && model.cursor_column() <= console_columns + 1,
            "cursor inside the screen at every show");
    record_.show(model);
  }
  void transcript_line(std::string_view bytes) override { record_.transcript_line(bytes); }
  void beep() override { record_.beep(); }

 private:
  fake::RecordingDisplay& record_;
};

// Runs the door of `node` over its fake world, files as they stand, through a checking display, then
// checks everything the sysop was shown; returns the exit status.
inline int run_checked(fake::DoorNode& node, const std::string& tail = "node.cfg") {
  fake::FakePlatform& f = node.fake;
  CheckingDisplay display(f.display);
  Platform platform{f.clock, f.waiter, f.lines, f.keyboard, display, f.files, f.signals, f.fonts};
  platform.pictures = f.platform.pictures;
  int status = run_door(platform, tail);
  check_console(f.display.last);
  check_transcript(f.display.lines);
  return status;
}

}  // namespace tavolen::fuzz
