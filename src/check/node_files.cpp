// The node's input files as the door reads them at its start: the configuration file named on the
// command line, the drop file it leads to and the values in it, and the caller's port.
#include <algorithm>
#include <cstdint>

#include "check/check_parts.h"
#include "errors/error_trap.h"
#include "platform/text_file.h"
#include "session/text_rules.h"
#include "startup/config_file.h"
#include "startup/drop_file.h"
#include "startup/start_up.h"

namespace tavolen {

namespace {

// At most `most` bytes from the start of an open file.
std::string read_head(ReadableFile& file, std::size_t most) {
  std::string head;
  char buffer[65536];
  while (head.size() < most) {
    const std::size_t got = file.read(buffer, std::min(sizeof buffer, most - head.size()));
    if (got == 0) break;
    head.append(buffer, got);
  }
  return head;
}

// A line whose end is not the file's own: the door takes the first line end for the whole file.
struct OtherLineEnd {
  int line = 0;           // its number from 1; 0 when every line ends as the first does
  bool cr_first = false;  // the first line ends in CR (LF): this one ends in LF alone
};

// The first line among the first `max_lines` (0: all) before any Ctrl-Z that ends otherwise than the
// file's first line: in LF alone where the first ends in CR LF, or in CR LF where it ends in LF alone.
OtherLineEnd first_other_line_end(std::string_view content, int max_lines = 0) {
  content = content.substr(0, content.find('\x1a'));
  const std::size_t first_end = content.find_first_of("\r\n");
  if (first_end == std::string_view::npos) return {};
  const bool cr_first = content[first_end] == '\r';
  int line = 1;
  for (std::size_t i = 0; i < content.size() && (max_lines == 0 || line <= max_lines); ++i) {
    const bool lone_lf = content[i] == '\n' && (i == 0 || content[i - 1] != '\r');
    const bool cr_lf = content[i] == '\n' && !lone_lf;
    if ((cr_first && lone_lf) || (!cr_first && cr_lf)) return {line, cr_first};
    if (content[i] == '\n' || (cr_first && content[i] == '\r' && (i + 1 == content.size() || content[i + 1] != '\n'))) {
      ++line;
    }
  }
  return {};
}

// Adds the finding of a numeric drop-file line that is no number or overflows 16 bits.
std::optional<std::int16_t> check_number_line(const Text& file, const DropFileLines& lines, int index,
                                              const char* what, Findings& out) {
  const Text& value = lines[index];
  const std::string where = "line " + std::to_string(index);
  if (!holds_number(value)) {
    out.add(file, where, 0, quoted_for_terminal(value) + " is not a number: the door reads the " + what + " as 0",
            Severity::fault, FindingKind::drop_file_value);
    return std::int16_t{0};
  }
  try {
    return to_int16(read_number(value));
  } catch (const RuntimeFailure& failure) {
    out.add(file, where, 0, "the " + std::string(what) + " " + quoted_for_terminal(value) +
                                " is outside -32768 to 32767: the door would stop with " + failure_words(failure),
                                        Severity::fault, FindingKind::drop_file_value);
    return std::nullopt;
  }
}

// The port the door would open, 0 for a local session; adds the findings of lines 1, 2, 15 and 19.
int check_drop_values(const Text& file, const DropFileLines& lines, Findings& out) {
  const int port = port_from(lines[1]);
  if (port == 0) {
    const bool named = lines[1] == "COM0:";
    out.add(file, "line 1", 0, (named ? std::string("COM0: is a local log-on") :
                                        quoted_for_terminal(lines[1]) + " is none of \"COM0:\" to \"COM4:\", so the door takes it as a local log-on") +
                                   ", and the door refuses to run locally",
                                           Severity::fault, FindingKind::drop_file_value);
  }
  int speed = 0;
  if (port != 0 && !holds_number(lines[2])) {
    out.add(file, "line 2", 0, "the speed " + quoted_for_terminal(lines[2]) + " is not a number: the door takes the call as a local log-on and refuses it",
            Severity::fault, FindingKind::drop_file_value);
  } else if (port != 0) {
    try {
      speed = to_int32(read_number(lines[2]));
      if (speed <= 0) {
        out.add(file, "line 2", 0, "the speed " + quoted_for_terminal(lines[2]) +
                                       (speed == 0 ? " is 0: the door takes the call as a local log-on and refuses it"
                                                   : " is below 0"), Severity::fault, FindingKind::drop_file_value);
      }
    } catch (const RuntimeFailure& failure) {
      out.add(file, "line 2", 0, "the speed " + quoted_for_terminal(lines[2]) + " is out of range: the door would stop with " +
                                     failure_words(failure), Severity::fault, FindingKind::drop_file_value);
    }
  }
  if (auto level = check_number_line(file, lines, 15, "security level", out); level && *level < 0) {
    out.add(file, "line 15", 0, "the security level " + quoted_for_terminal(lines[15]) + " is below 0",
            Severity::fault, FindingKind::drop_file_value);
  }
  if (auto minutes = check_number_line(file, lines, 19, "minutes left", out); minutes && *minutes <= 1) {
    out.add(file, "line 19", 0, quoted_for_terminal(lines[19]) + " minutes left: with one minute or less the door ends the "
                                "session at once with its time notice", Severity::fault, FindingKind::drop_file_value);
  }
  return speed > 0 ? port : 0;
}

// Adds the finding of a caller's port that the door could not open: a fault where the sysop named the
// line (TAVOLEN_COMn), a note for the serial device the door takes when nothing names one, for under a
// host the line is most often standard input or a socket that the host's entry names.
void check_port(LineFactory& line_factory, int port, const SettingsInForce& settings, Findings& out) {
  std::string where;
  std::string reason;
  if (line_factory.can_open(port, where, reason)) return;
  const std::string com = "COM" + std::to_string(port);
  const std::string text = "the caller's port (" + where + ") cannot be opened: " + reason;
  const std::string variable = "TAVOLEN_" + com;
  if (!settings.value(variable.c_str()).empty()) {
    out.add(com, "", 0, text, Severity::fault, FindingKind::port);
    return;
  }
  out.add(com, "", 0,
          text + "; " + variable + " is not set, so the door would take this serial device. Under a BBS host the "
          "line is most often standard input or a socket: run the door through tavolen-node, which names it, or "
          "set " + variable + "=stdio (or fd:N), and check with tavolen-node --check; for a real serial line, let "
          "the doors' user open the device (the dialout group)",
          Severity::note, FindingKind::port);
}

// Why a reader of `lines` lines gave up: a short file, or one that could not be read after all.
std::string short_or_unreadable(const RuntimeFailure& failure, int lines) {
  if (failure.number != failure::input_past_end) return "cannot be read";
  return "has fewer than " + std::to_string(lines) + " lines";
}

// The drop-file directory that the configuration file names, or nothing with its findings.
std::optional<Text> check_config(FileSystem& files, const Text& command_line, Findings& out) {
  const Text name = trim_blanks(command_line);
  const std::optional<std::string> content = read_input(files, name, 2, out);
  if (!content) return std::nullopt;
  check_line_ends(name, *content, 2, out);
  try {
    TextFileReader reader(*content, LineEnds::first_line_end);
    return drop_file_dir_from(reader);
  } catch (const RuntimeFailure& failure) {
    out.add_file(name, short_or_unreadable(failure, 2) + ": the door would stop with " + failure_words(failure));
    return std::nullopt;
  }
}

// Reads the drop file as the door does and adds its findings and the port's.
void check_drop_file(Platform& platform, const Text& config_name, const Text& drop_file_dir,
                     const SettingsInForce& settings, Findings& out) {
  const Text name = drop_file_dir + "DOOR.SYS";
  const std::string origin = "; the directory " + quoted_for_terminal(linux_name(drop_file_dir)) +
                             " is line 1 of the configuration file " + quoted_for_terminal(linux_name(config_name)) +
                             ", where the BBS writes DOOR.SYS for this node";
  const std::optional<std::string> content = read_input(platform.files, name, DropFileLines::count, out, origin);
  if (!content) return;
  check_line_ends(name, *content, DropFileLines::count, out);
  DropFileLines lines;
  try {
    TextFileReader reader(*content, LineEnds::first_line_end);
    lines = drop_file_lines_from(reader);
  } catch (const RuntimeFailure& failure) {
    out.add_file(name, short_or_unreadable(failure, DropFileLines::count) + ": the door would stop with " +
                           failure_words(failure));
    return;
  }
  if (const int port = check_drop_values(name, lines, out)) check_port(platform.lines, port, settings, out);
}

}  // namespace

// The first bytes of an input file the door reads `lines` lines of, as many as those lines can hold, or
// a finding why it cannot be read. Anything but a plain file (a directory, a FIFO, a device) is a
// finding and never opened, so the check cannot wait on a FIFO or read a device without end.
std::optional<std::string> read_input(FileSystem& files, const Text& name, int lines, Findings& out,
                                      const std::string& origin) {
  const FileKind kind = files.file_kind(name);
  if (kind == FileKind::directory || kind == FileKind::other) {
    out.add(name, "", 0, kind_words(kind) + ": the door reads only plain files and would stop here; the check "
                             "does not open it", Severity::fault, FindingKind::file);
    return std::nullopt;
  }
  try {
    const std::unique_ptr<ReadableFile> file = files.open_for_reading(name);
    return read_head(*file, static_cast<std::size_t>(lines) * (longest_line + 2));
  } catch (const RuntimeFailure& failure) {
    // A name that stat() cannot look at reads as missing: the open's own error tells the cause.
    const bool missing = failure.number == failure::file_not_found || failure.number == failure::path_not_found;
    out.add(name, "", 0, (missing ? kind_words(FileKind::missing) : std::string("cannot be read")) +
                             ": the door would stop with " + failure_words(failure) + origin,
                                     Severity::fault, FindingKind::file);
    return std::nullopt;
  }
}

// Adds the finding of mixed line ends in an input file (the configuration file, the drop file, the
// screen list), if any. Screen files need none: the terminal ends its lines at an LF the door sends on.
void check_line_ends(const Text& file, std::string_view content, int max_lines, Findings& out) {
  const OtherLineEnd other = first_other_line_end(content, max_lines);
  if (other.line == 0) return;
  const std::string where = "line " + std::to_string(other.line);
  if (other.cr_first) {
    out.add(file, where, 0,
            "mixed line ends: this line ends in LF alone where the first line ends in CR LF; the first line end "
            "decides for the whole file, so the door reads this line and the next as one line. Make the line "
            "ends alike (unix2dos, from Debian's dos2unix package)",
            Severity::fault, FindingKind::line_ends);
    return;
  }
  out.add(file, where, 0,
          "mixed line ends: this line ends in CR LF where the first line ends in LF alone; the first line end "
          "decides for the whole file, and the door reads these lines right all the same, but make the line ends "
          "alike so that every program reads the same lines",
          Severity::note, FindingKind::line_ends);
}

void check_node_files(Platform& platform, std::string_view config_name, const SettingsInForce& settings,
                      Findings& out) {
  const Text command_line = command_line_as_written(config_name);
  if (command_line.empty()) {
    out.add("", "", 0, "no configuration file is named: the door would stop with its usage error 201",
            Severity::fault, FindingKind::file);
  } else if (std::optional<Text> drop_file_dir = check_config(platform.files, command_line, out)) {
    check_drop_file(platform, trim_blanks(command_line), *drop_file_dir, settings, out);
  }
}

}  // namespace tavolen
