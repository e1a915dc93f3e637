#include "startup/node_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>

#include "errors/error_trap.h"
#include "platform/failure.h"
#include "platform/text_file.h"
#include "pictures/rip_checker.h"
#include "screens/screen_chooser.h"
#include "session/door.h"
#include "session/text_rules.h"
#include "startup/config_file.h"
#include "startup/drop_file.h"
#include "startup/screen_list.h"
#include "startup/start_up.h"

namespace tavolen {

namespace {

const Text screen_list_name = "FILELIST.DAT";
const Text no_screen_name = "No Screen Here Yet";
constexpr std::size_t name_width = 13;          // columns 1 to 13 hold the file name
constexpr std::size_t description_end = 64;     // the description ends at column 64
constexpr int button_width = 260;               // the chooser's fixed button width ("78")
constexpr int font0_character_width = 8;        // font 0 at size 1
constexpr int label_shadow = 1;                 // the label's drop shadow, one pixel to the right
constexpr int label_letters = 4;                // "(A) " before the description
constexpr std::size_t rip_findings_per_file = 10;  // lines reported one by one, the rest counted
constexpr std::size_t faults_per_line = 3;          // faults named in a line's finding, the rest counted

// The findings of one check, in the order found.
class Findings {
 public:
  void add(std::string file, std::string where, char entry, std::string text) {
    list_.push_back({std::move(file), std::move(where), entry, std::move(text)});
  }
  // Adds a finding about entry `entry` of the screen list.
  void add_entry(char entry, std::string text) {
    add(screen_list_name, std::string("entry ") + entry, entry, std::move(text));
  }
  std::vector<NodeFinding> take() { return std::move(list_); }

 private:
  std::vector<NodeFinding> list_;
};

// A text in double quotes, control bytes shown as \xNN so that the report stays one line.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 32 && c != 127) {
      out += static_cast<char>(c);
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  }
  return out + "\"";
}

// The failure as the error trap would name it: "error 53 (File Not Found.)", with the system's words.
std::string failure_words(const RuntimeFailure& failure) {
  std::string out = "error " + std::to_string(failure.number) + " (" + failure_message(failure.number).text + ")";
  return failure.detail.empty() ? out : out + ", " + failure.detail;
}

// How a name that is not a normal file looks to the sysop.
std::string kind_words(FileKind kind) {
  static constexpr std::array<const char*, 6> words = {"is missing", "is a normal file", "is hidden",
                                                       "is a directory", "is not a plain file",
                                                       "leads outside the gallery directory"};
  return words[static_cast<std::size_t>(kind)];
}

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

// The first bytes of an input file the door reads `lines` lines of, as many as those lines can hold, or
// a finding why it cannot be read: a device or an endless file costs no more than the door reads.
std::optional<std::string> read_input(FileSystem& files, const Text& name, int lines, Findings& out) {
  try {
    const std::unique_ptr<ReadableFile> file = files.open_for_reading(name);
    return read_head(*file, static_cast<std::size_t>(lines) * (longest_line + 2));
  } catch (const RuntimeFailure& failure) {
    const FileKind kind = files.file_kind(name);
    const bool there = kind == FileKind::normal || kind == FileKind::hidden;
    out.add(name, "", 0, (there ? std::string("cannot be read") : kind_words(kind)) +
                             ": the door would stop with " + failure_words(failure));
    return std::nullopt;
  }
}

// The number (from 1) of the first line that ends in LF alone in a file that has CR line ends too,
// looking at the first `max_lines` lines (0: all) before any Ctrl-Z; 0 when there is none. The door
// ends a line at the lone LF too, but an editor or another program may not read the same lines.
int first_lone_lf_line(std::string_view content, int max_lines = 0) {
  content = content.substr(0, content.find('\x1a'));
  if (content.find('\r') == std::string_view::npos) return 0;  // LF-only files are read by LF
  int line = 1;
  for (std::size_t i = 0; i < content.size() && (max_lines == 0 || line <= max_lines); ++i) {
    if (content[i] == '\n' && (i == 0 || content[i - 1] != '\r')) return line;
    if (content[i] == '\n' || (content[i] == '\r' && (i + 1 == content.size() || content[i + 1] != '\n'))) ++line;
  }
  return 0;
}

// Adds the finding of mixed line ends in an input file (the configuration file, the drop file, the
// screen list), if any. Screen files need none: the terminal ends its lines at an LF the door sends on.
void check_line_ends(const Text& file, std::string_view content, int max_lines, Findings& out) {
  if (int line = first_lone_lf_line(content, max_lines)) {
    out.add(file, "line " + std::to_string(line), 0,
            "mixed line ends: this line ends in LF alone where others end in CR LF; the door reads it as "
            "a line of its own, but make the line ends alike so that every program reads the same lines");
  }
}

// True when `text` starts, after blanks, with what the door reads as a number.
bool holds_number(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// The texts without repeats, each kept where it first stands.
std::vector<std::string> without_repeats(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  for (const std::string& text : texts) {
    if (std::find(kept.begin(), kept.end(), text) == kept.end()) kept.push_back(text);
  }
  return kept;
}

// The texts joined by "; ".
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : "; ") + text;
  return out;
}

// The line checker's first faults of a line, and how many more there are.
std::string faults_text(const std::vector<std::string>& faults) {
  if (faults.size() <= faults_per_line) return joined(faults);
  const auto shown = static_cast<std::ptrdiff_t>(faults_per_line);
  return joined({faults.begin(), faults.begin() + shown}) + "; and " +
         std::to_string(faults.size() - faults_per_line) + " more faults";
}

// ---------------------------------------------------------------------------------------------------
// The screen list

// The chooser's label of an entry: its description, or its file name where the description is empty.
Text label_description(const ScreenEntry& entry) {
  return entry.description.empty() ? entry.file_name : entry.description;
}

// A screen list whose other entries hold a harmless label, for looking at one entry's button alone.
ScreenList list_with_only(int k, const ScreenEntry& entry) {
  ScreenList list;
  for (int i = 1; i <= ScreenList::count; ++i) list[i].description = "x";
  list[k].description = label_description(entry);
  return list;
}

// The button commands of the chooser's lines as a terminal parses them, with the checker's faults.
struct ChooserButtons {
  std::vector<std::vector<std::string>> fields;  // each button's icon, label and host command
  std::vector<std::string> faults;
};

ChooserButtons parse_chooser(const ScreenList& list) {
  ChooserButtons out;
  for (const std::string& line : rip::join_continued_lines(chooser_lines(list))) {
    if (!line.starts_with("!|")) continue;
    const rip::ParsedLine parsed = rip::parse_line(line);
    out.faults.insert(out.faults.end(), parsed.errors.begin(), parsed.errors.end());
    for (const rip::Command& command : parsed.commands) {
      if (command.code == "1U") out.fields.push_back(rip::button_fields(command.text));
    }
  }
  out.faults = without_repeats(out.faults);
  return out;
}

// What a button's fields make of it for the caller: what it shows and what a click sends.
std::string button_words(const std::vector<std::string>& fields) {
  const std::string label = fields.size() > 1 ? fields[1] : "";
  const std::string sends = fields.size() > 2 ? fields[2] : "";
  return "shows " + quoted(label) + " and sends " + quoted(sends);
}

// Whether `fields` are a sound button of the chooser for `letter`: no icon, a label that begins with the
// letter in parentheses, and a click that sends the letter.
bool sound_button(const std::vector<std::string>& fields, char letter) {
  return fields.size() == 3 && fields[0].empty() && fields[1].starts_with("(" + std::string(1, letter) + ") ") &&
         fields[2] == std::string(1, letter);
}

// The label the caller sees on entry k's button (escapes undone), or nullopt when its characters break
// the chooser's button line; adds that finding. The other buttons hold a harmless label meanwhile, so
// that whatever breaks belongs to this entry.
std::optional<std::string> check_button_line(int k, const ScreenEntry& entry, Findings& out) {
  const char letter = static_cast<char>('@' + k);
  const auto index = static_cast<std::size_t>(k);
  ChooserButtons plain = parse_chooser(list_with_only(k, ScreenEntry{entry.file_name, "x"}));
  const ChooserButtons real = parse_chooser(list_with_only(k, entry));
  std::vector<std::string> reasons;  // what the caller gets first, then what the checker says
  if (real.fields.size() > index && !sound_button(real.fields[index], letter)) {
    reasons.push_back("button " + std::string(1, letter) + " " + button_words(real.fields[index]));
  }
  if (real.fields.size() != plain.fields.size()) {
    reasons.push_back("the chooser's lines hold " + std::to_string(real.fields.size()) + " buttons instead of " +
                      std::to_string(plain.fields.size()));
  } else {
    plain.fields[index] = real.fields[index];
    if (real.fields != plain.fields) reasons.push_back("the buttons after it change");
  }
  if (reasons.empty() && real.faults.empty()) return real.fields[index][1];
  std::string text = "the label " + quoted(label_description(entry)) +
                     " holds RIPscrip characters that break the chooser's button line: " + joined(reasons);
  if (!real.faults.empty()) text += (reasons.empty() ? "" : "; ") + faults_text(real.faults);
  out.add_entry(letter, text);
  return std::nullopt;
}

// Adds the finding of a label too wide for its 260-pixel button, if it is.
void check_label_width(char letter, const std::string& label, bool cut_at_50, Findings& out) {
  const int width = static_cast<int>(label.size()) * font0_character_width + label_shadow;
  if (width <= button_width) return;
  const int room = (button_width - label_shadow) / font0_character_width - label_letters;
  std::string text = "the label " + quoted(label) + " is " + std::to_string(width) +
                     " pixels wide in font 0 and spills out of its " + std::to_string(button_width) +
                     "-pixel button; " + std::to_string(room) + " characters fit after \"(" + letter + ") \"";
  if (cut_at_50) text += " (and the door reads only the first 50 characters of a description)";
  out.add_entry(letter, text);
}

// Adds the findings of the fixed columns of one screen-list line: a name cut by column 13, a
// character in the unread column 14.
void check_columns(char letter, const Text& line, Findings& out) {
  if (line.size() <= name_width || line[name_width] == ' ') return;
  const std::size_t word_end = line.find(' ', name_width);
  if (line[name_width - 1] != ' ') {
    out.add_entry(letter, "the file name " + quoted(line.substr(0, line.find(' '))) +
                              " runs past column 13: the door reads " + quoted(trim_blanks(line.substr(0, name_width))) +
                              " and takes " + quoted(line.substr(name_width + 1, word_end - name_width - 1)) +
                              " as the start of the description");
  } else {
    out.add_entry(letter, "column 14 holds " + quoted(line.substr(name_width, 1)) +
                              ", which the door does not read: descriptions begin in column 15");
  }
}

// The findings of one screen-list line and the entry the door makes of it.
void check_entry(int k, const Text& line, Findings& out) {
  const char letter = static_cast<char>('@' + k);
  const ScreenEntry entry = screen_entry_from(line);
  check_columns(letter, line, out);
  if (trim_blanks(std::string_view(line).substr(0, name_width)).empty()) {
    out.add_entry(letter, "no screen file is named in columns 1 to 13: the button shows " +
                              quoted(label_description(entry)) + " and choosing it only brings the chooser back");
  }
  const bool cut_at_50 = line.size() > description_end &&
                         !trim_blanks(std::string_view(line).substr(description_end)).empty();
  const std::optional<std::string> label = check_button_line(k, entry, out);
  const std::string shown = label ? *label : "(" + std::string(1, letter) + ") " + label_description(entry);
  check_label_width(letter, shown, cut_at_50, out);
}

// True when a RIPscrip line ends in a backslash that no other escapes, so that the next line continues it.
bool continues(const std::string& line) {
  const std::size_t kept = line.find_last_not_of('\\');
  const std::size_t slashes = line.size() - (kept == std::string::npos ? 0 : kept + 1);
  return slashes % 2 == 1;
}

// The findings of the RIPscrip lines of one screen file as the door sends them.
void check_rip_lines(const Text& file, char entry, const std::vector<std::string>& lines, Findings& out) {
  std::size_t reported = 0;
  std::size_t more = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("!|")) continue;  // plain text for the terminal's text window
    const std::size_t first = i;
    std::vector<std::string> chain = {lines[i]};
    while (i + 1 < lines.size() && continues(chain.back())) chain.push_back(lines[++i]);
    const std::vector<std::string> faults =
        without_repeats(rip::check_line(rip::join_continued_lines(chain).front()));
    if (faults.empty()) continue;
    if (reported == rip_findings_per_file) {
      ++more;
      continue;
    }
    ++reported;
    const std::string text = "a RIPscrip 1.54 terminal cannot parse this line: " + faults_text(faults);
    out.add(file, "line " + std::to_string(first + 1), entry, text);
  }
  if (more > 0) {
    out.add(file, "", entry, std::to_string(more) + " more RIPscrip lines that a 1.54 terminal cannot parse");
  }
}

// The lines of a screen file as the caller's terminal receives them: the door sends the file's lines
// up to a Ctrl-Z, each ended by CR LF, NUL bytes dropped; an LF that the door left inside a line ends a
// line for the terminal too.
std::vector<std::string> terminal_lines(std::string content) {
  TextFileReader reader(std::move(content), LineEnds::cr);
  std::vector<std::string> lines;
  while (!reader.at_end()) {
    std::string line;  // whole, however long: the door sends a long line in pieces
    for (bool ended = false; !ended;) line += reader.read_piece(longest_line, ended);
    for (std::size_t start = 0;;) {
      const std::size_t end = line.find('\n', start);
      lines.push_back(line.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return lines;
}

// The findings of one entry's screen file, found and read as the chooser does.
void check_screen_file(FileSystem& files, char entry, const Text& file, Findings& out) {
  if (!files.normal_file_exists(file)) {
    out.add(file, "", entry, kind_words(files.file_kind(file)) + ": choosing entry " + std::string(1, entry) +
                                 " only brings the chooser back");
    return;
  }
  std::string content;
  try {
    content = files.read_file(file);
  } catch (const RuntimeFailure& failure) {
    out.add(file, "", entry, "cannot be read: choosing entry " + std::string(1, entry) +
                                 " would end the session with " + failure_words(failure));
    return;
  }
  check_rip_lines(file, entry, terminal_lines(content), out);
}

// ---------------------------------------------------------------------------------------------------
// The configuration file, the drop file and the port

// Adds the finding of a numeric drop-file line that is no number or overflows 16 bits.
std::optional<std::int16_t> check_number_line(const Text& file, const DropFileLines& lines, int index,
                                              const char* what, Findings& out) {
  const Text& value = lines[index];
  const std::string where = "line " + std::to_string(index);
  if (!holds_number(value)) {
    out.add(file, where, 0, quoted(value) + " is not a number: the door reads the " + what + " as 0");
    return std::int16_t{0};
  }
  try {
    return to_int16(read_number(value));
  } catch (const RuntimeFailure& failure) {
    out.add(file, where, 0, "the " + std::string(what) + " " + quoted(value) +
                                " is outside -32768 to 32767: the door would stop with " + failure_words(failure));
    return std::nullopt;
  }
}

// The port the door would open, 0 for a local session; adds the findings of lines 1, 2, 15 and 19.
int check_drop_values(const Text& file, const DropFileLines& lines, Findings& out) {
  const int port = port_from(lines[1]);
  if (port == 0) {
    const bool named = lines[1] == "COM0:";
    out.add(file, "line 1", 0, (named ? std::string("COM0: is a local log-on") :
                                        quoted(lines[1]) + " is none of \"COM0:\" to \"COM4:\", so the door takes it as a local log-on") +
                                   ", and the door refuses to run locally");
  }
  int speed = 0;
  if (port != 0 && !holds_number(lines[2])) {
    out.add(file, "line 2", 0, "the speed " + quoted(lines[2]) + " is not a number: the door takes the call as a local log-on and refuses it");
  } else if (port != 0) {
    try {
      speed = to_int32(read_number(lines[2]));
      if (speed <= 0) {
        out.add(file, "line 2", 0, "the speed " + quoted(lines[2]) +
                                       (speed == 0 ? " is 0: the door takes the call as a local log-on and refuses it"
                                                   : " is below 0"));
      }
    } catch (const RuntimeFailure& failure) {
      out.add(file, "line 2", 0, "the speed " + quoted(lines[2]) + " is out of range: the door would stop with " +
                                     failure_words(failure));
    }
  }
  if (auto level = check_number_line(file, lines, 15, "security level", out); level && *level < 0) {
    out.add(file, "line 15", 0, "the security level " + quoted(lines[15]) + " is below 0");
  }
  if (auto minutes = check_number_line(file, lines, 19, "minutes left", out); minutes && *minutes <= 1) {
    out.add(file, "line 19", 0, quoted(lines[19]) + " minutes left: with one minute or less the door ends the "
                                "session at once with its time notice");
  }
  return speed > 0 ? port : 0;
}

// Adds the finding of a caller's port that the door could not open.
void check_port(LineFactory& line_factory, int port, Findings& out) {
  std::string where;
  std::string reason;
  if (line_factory.can_open(port, where, reason)) return;
  out.add("COM" + std::to_string(port), "", 0, "the caller's port (" + where + ") cannot be opened: " + reason);
}

// Why a reader of `lines` lines gave up: a short file, or one that could not be read after all.
std::string short_or_unreadable(const RuntimeFailure& failure, int lines) {
  if (failure.number != failure::input_past_end) return "cannot be read";
  return "has fewer than " + std::to_string(lines) + " lines";
}

// The drop-file directory that the configuration file names, or nullopt with its findings.
std::optional<Text> check_config(Door& door, FileSystem& files, const Text& command_line, Findings& out) {
  const Text name = trim_blanks(command_line);
  const std::optional<std::string> content = read_input(files, name, 2, out);
  if (!content) return std::nullopt;
  check_line_ends(name, *content, 2, out);
  try {
    return read_config_file_as_written(door, command_line);
  } catch (const RuntimeFailure& failure) {
    out.add(name, "", 0, short_or_unreadable(failure, 2) + ": the door would stop with " + failure_words(failure));
    return std::nullopt;
  }
}

// Reads the drop file as the door does and adds its findings and the port's.
void check_drop_file(Door& door, Platform& platform, const Text& drop_file_dir, Findings& out) {
  const Text name = drop_file_dir + "DOOR.SYS";
  const std::optional<std::string> content = read_input(platform.files, name, DropFileLines::count, out);
  if (!content) return;
  check_line_ends(name, *content, DropFileLines::count, out);
  try {
    read_drop_file(door, drop_file_dir);
  } catch (const RuntimeFailure& failure) {
    out.add(name, "", 0, short_or_unreadable(failure, DropFileLines::count) + ": the door would stop with " +
                             failure_words(failure));
    return;
  }
  if (const int port = check_drop_values(name, door.drop_file_lines, out)) check_port(platform.lines, port, out);
}

}  // namespace

std::vector<NodeFinding> check_screen_list(FileSystem& files) {
  Findings out;
  const std::optional<std::string> content = read_input(files, screen_list_name, ScreenList::count, out);
  if (!content) return out.take();
  check_line_ends(screen_list_name, *content, ScreenList::count, out);
  TextFileReader reader(*content, LineEnds::cr_or_lf);
  std::vector<ScreenEntry> entries;
  for (int k = 1; k <= ScreenList::count; ++k) {
    if (reader.at_end()) {
      out.add(screen_list_name, "", 0, "has only " + std::to_string(k - 1) +
                                           " lines of the 20 the chooser needs: the door would stop with error 62 (" +
                                           failure_message(failure::input_past_end).text + ")");
      break;
    }
    Text line;
    try {
      line = reader.read_line();
    } catch (const RuntimeFailure& failure) {  // a line longer than the door reads
      out.add(screen_list_name, "line " + std::to_string(k), 0,
              "is longer than " + std::to_string(longest_line) + " bytes: the door would stop with " +
                  failure_words(failure));
      break;
    }
    check_entry(k, line, out);
    entries.push_back(screen_entry_from(line));
  }
  std::set<Text> looked_at;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Text& file = entries[i].file_name;
    if (!looked_at.insert(file).second) continue;
    const char letter = static_cast<char>('A' + i);
    if (file == no_screen_name && !files.normal_file_exists(file)) continue;  // reported as unnamed
    check_screen_file(files, letter, file, out);
  }
  return out.take();
}

std::vector<NodeFinding> check_node(Platform& platform, std::string_view config_name) {
  Findings out;
  Door door(platform);
  const Text command_line = command_line_as_written(config_name);
  if (command_line.empty()) {
    out.add("", "", 0, "no configuration file is named: the door would stop with its usage error 201");
  } else if (std::optional<Text> drop_file_dir = check_config(door, platform.files, command_line, out)) {
    check_drop_file(door, platform, *drop_file_dir, out);
  }
  std::vector<NodeFinding> findings = out.take();
  for (NodeFinding& finding : check_screen_list(platform.files)) findings.push_back(std::move(finding));
  return findings;
}

std::string format_finding(const NodeFinding& finding) {
  std::string out = finding.file;
  if (!finding.where.empty()) out += (out.empty() ? "" : " ") + finding.where;
  if (finding.entry != 0 && finding.where != std::string("entry ") + finding.entry) {
    out += std::string(" (entry ") + finding.entry + ")";
  }
  return (out.empty() ? out : out + ": ") + finding.text;
}

std::string summary_line(const std::vector<NodeFinding>& findings) {
  if (findings.empty()) return "Node check: nothing wrong found.";
  std::set<std::string> files;
  for (const NodeFinding& finding : findings) files.insert(finding.file);
  const auto plural = [](std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  return "Node check: " + plural(findings.size(), "finding") + " in " + plural(files.size(), "file") + ".";
}

int run_node_check(Platform& platform, std::string_view config_name, std::string& report) {
  const std::vector<NodeFinding> findings = check_node(platform, config_name);
  for (const NodeFinding& finding : findings) report += format_finding(finding) + "\n";
  report += summary_line(findings) + "\n";
  return findings.empty() ? 0 : 1;
}

}  // namespace tavolen
