#include "check/node_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>

#include "errors/error_trap.h"
#include "platform/failure.h"
#include "platform/posix_file_system.h"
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
  void add(const std::string& file, std::string where, char entry, std::string text,
           Severity severity = Severity::fault) {
    list_.push_back({linux_name(file), std::move(where), entry, std::move(text), severity});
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
// a finding why it cannot be read. Anything but a plain file (a directory, a FIFO, a device) is a
// finding and never opened, so the check cannot wait on a FIFO or read a device without end.
std::optional<std::string> read_input(FileSystem& files, const Text& name, int lines, Findings& out,
                                      const std::string& origin = "") {
  const FileKind kind = files.file_kind(name);
  if (kind == FileKind::directory || kind == FileKind::other) {
    out.add(name, "", 0, kind_words(kind) + ": the door reads only plain files and would stop here; the check "
                             "does not open it");
    return std::nullopt;
  }
  try {
    const std::unique_ptr<ReadableFile> file = files.open_for_reading(name);
    return read_head(*file, static_cast<std::size_t>(lines) * (longest_line + 2));
  } catch (const RuntimeFailure& failure) {
    const bool there = kind == FileKind::normal || kind == FileKind::hidden;
    out.add(name, "", 0, (there ? std::string("cannot be read") : kind_words(kind)) +
                             ": the door would stop with " + failure_words(failure) + origin);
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

// "1 fault", "2 faults": a count and its word, in the plural where it is not one.
std::string counted(std::size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The line checker's first faults (or notes) of a line, and how many more there are.
std::string faults_text(const std::vector<std::string>& faults, const std::string& word = "fault") {
  if (faults.size() <= faults_per_line) return joined(faults);
  const auto shown = static_cast<std::ptrdiff_t>(faults_per_line);
  return joined({faults.begin(), faults.begin() + shown}) + "; and " +
         counted(faults.size() - faults_per_line, "more " + word);
}

// A fault of the chooser's button line without its "|1U at column 51: " start: that column counts in
// the line the door builds, which the sysop never sees.
std::string without_command_column(const std::string& fault) {
  const std::size_t at = fault.find(" at column ");
  const std::size_t colon = fault.find(": ", at == std::string::npos ? 0 : at);
  return at == std::string::npos || colon == std::string::npos ? fault : fault.substr(colon + 2);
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
  for (int i = 1; i <= ScreenList::count; ++i) list[i].description = 'x';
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
std::optional<std::string> check_button_line(int k, const Text& line, const ScreenEntry& entry, Findings& out) {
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
                     " holds RIPscrip characters that break the chooser's button line";
  const std::size_t special = std::min(line.find_first_of("!|\\", name_width), line.find("<>", name_width));
  if (special != std::string::npos) {
    text += " (the first, " + quoted(line.substr(special, 1)) + ", in column " + std::to_string(special + 1) +
            " of its FILELIST.DAT line)";
  }
  text += ": " + joined(reasons);
  std::vector<std::string> faults;
  for (const std::string& fault : real.faults) faults.push_back(without_command_column(fault));
  if (!faults.empty()) text += (reasons.empty() ? "" : "; ") + faults_text(without_repeats(faults));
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
  const std::optional<std::string> label = check_button_line(k, line, entry, out);
  const std::string shown = label ? *label : "(" + std::string(1, letter) + ") " + label_description(entry);
  check_label_width(letter, shown, cut_at_50, out);
}

// True when a RIPscrip line ends in a backslash that no other escapes, so that the next line continues it.
bool continues(const std::string& line) {
  const std::size_t kept = line.find_last_not_of('\\');
  const std::size_t slashes = line.size() - (kept == std::string::npos ? 0 : kept + 1);
  return slashes % 2 == 1;
}

// The findings of one screen's RIPscrip commands, gathered line by line as the lines are read: the
// first few lines with faults (and with notes) one by one, the rest counted.
class RipLineFindings {
 public:
  RipLineFindings(const Text& file, char entry, Findings& out) : file_(file), entry_(entry), out_(out) {}

  // Checks one RIPscrip line (continuations joined) that begins at line `number`.
  void check(const std::string& joined, int number) {
    std::vector<std::string> faults;
    std::vector<std::string> notes;
    for (const rip::GradedFault& found : rip::grade_line(joined)) {
      (found.severity == Severity::fault ? faults : notes).push_back(found.text);
    }
    add(without_repeats(faults), number, Severity::fault, faults_reported_, faults_more_);
    add(without_repeats(notes), number, Severity::note, notes_reported_, notes_more_);
  }

  // Adds the counts of the lines not reported one by one.
  void finish() {
    if (faults_more_ > 0) {
      out_.add(file_, "", entry_, counted(faults_more_, "more RIPscrip line") + " that a 1.54 terminal cannot parse");
    }
    if (notes_more_ > 0) {
      out_.add(file_, "", entry_, counted(notes_more_, "more RIPscrip line") + " outside the 1.54 letter that "
               "terminals draw right all the same", Severity::note);
    }
  }

 private:
  void add(const std::vector<std::string>& texts, int number, Severity severity, std::size_t& reported,
           std::size_t& more) {
    if (texts.empty()) return;
    if (reported == rip_findings_per_file) {
      ++more;
      return;
    }
    ++reported;
    const std::string text = severity == Severity::fault
                                 ? "a RIPscrip 1.54 terminal cannot parse this line: " + faults_text(texts)
                                 : "outside the RIPscrip 1.54 letter, though SyncTERM and RIPtermJS draw it right: " +
                                       faults_text(texts, "note");
    out_.add(file_, "line " + std::to_string(number), entry_, text, severity);
  }

  const Text& file_;
  char entry_;
  Findings& out_;
  std::size_t faults_reported_ = 0;
  std::size_t faults_more_ = 0;
  std::size_t notes_reported_ = 0;
  std::size_t notes_more_ = 0;
};

// What the line ends of a screen file are, counted as its lines go by.
struct ScreenLineEnds {
  int cr_lines = 0;              // lines ended by CR (or CR LF)
  int lone_lf_lines = 0;         // lines ended by an LF with no CR before it
  int first_lone_lf = 0;         // the number of the first of those
  int continued_over_lf = 0;     // lines continued with "\" that end in a lone LF
  int first_continued_over_lf = 0;
};

// Reads a screen file's lines as the caller's terminal receives them and checks them: the door sends
// the file's lines up to a Ctrl-Z, each ended by CR LF, NUL bytes dropped; an LF that the door left
// inside a line ends a line for the terminal too. Holds at most one line (and one continued command)
// of the door's longest, whatever the file's size.
class ScreenReader {
 public:
  ScreenReader(const Text& file, char entry, Findings& out) : file_(file), entry_(entry), out_(out), rip_(file, entry, out) {}

  // Reads the whole file through `reader`.
  void read(TextFileReader& reader) {
    while (!reader.at_end()) {
      bool line_ended = false;
      const std::string piece = reader.read_piece(longest_line, line_ended);
      std::size_t start = 0;
      for (std::size_t lf = piece.find('\n'); lf != std::string::npos; lf = piece.find('\n', start)) {
        take(std::string_view(piece).substr(start, lf - start));
        end_line(true);
        start = lf + 1;
      }
      take(std::string_view(piece).substr(start));
      if (line_ended) end_line(false);
    }
    if (!line_.empty() || too_long_) end_line(false);
    // The last line may end at the file's end or at a Ctrl-Z rather than at CR: it tells nothing.
    if (last_at_cr_) --ends_.cr_lines;
    if (!chain_.empty()) check_chain();
    rip_.finish();
  }

  const ScreenLineEnds& ends() const { return ends_; }

 private:
  // Adds a piece of the current line, keeping no more of it than the door's longest line.
  void take(std::string_view piece) {
    if (too_long_) return;
    if (line_.size() + piece.size() > longest_line) {
      too_long_ = true;
      line_.clear();
      return;
    }
    line_ += piece;
  }

  // Ends the current line, at a lone LF or at CR.
  void end_line(bool lone_lf) {
    ++number_;
    last_at_cr_ = !lone_lf;
    ScreenLineEnds& e = ends_;
    (lone_lf ? e.lone_lf_lines : e.cr_lines) += 1;
    if (lone_lf && e.first_lone_lf == 0) e.first_lone_lf = number_;
    if (too_long_) {
      out_.add(file_, "line " + std::to_string(number_), entry_,
               "is longer than " + std::to_string(longest_line) + " bytes, the longest line the check reads: "
               "no RIPscrip terminal reads a command of that length; the check skips the line");
      too_long_ = false;
      if (!chain_.empty()) check_chain();
      return;
    }
    std::string line = std::move(line_);
    line_.clear();
    const bool in_command = !chain_.empty() || chain_overflowed_ || line.starts_with("!|");
    const bool continued = in_command && continues(line);
    if (continued && lone_lf && ++e.continued_over_lf == 1) e.first_continued_over_lf = number_;
    if (!in_command) return;  // plain text for the terminal's text window
    if (chain_overflowed_) {  // the rest of a command too long to check
      chain_overflowed_ = continued;
      return;
    }
    if (chain_.empty()) chain_start_ = number_;
    if (chain_.size() + line.size() > longest_line) {
      out_.add(file_, "line " + std::to_string(chain_start_), entry_,
               "starts a command continued over more than " + std::to_string(longest_line) +
                   " bytes: no RIPscrip terminal reads a command of that length; the check skips it");
      chain_.clear();
      chain_overflowed_ = continued;
      return;
    }
    chain_ += continued ? line.substr(0, line.size() - 1) : line;
    if (!continued) check_chain();
  }

  // Checks the RIPscrip command gathered over one or more lines.
  void check_chain() {
    rip_.check(chain_, chain_start_);
    chain_.clear();
  }

  const Text& file_;
  char entry_;
  Findings& out_;
  RipLineFindings rip_;
  ScreenLineEnds ends_;
  std::string line_;               // the current line so far
  bool too_long_ = false;          // the current line is longer than the check reads
  std::string chain_;              // a RIPscrip command continued over lines, joined so far
  int chain_start_ = 0;            // the line it started on
  bool chain_overflowed_ = false;  // the command in hand is too long and skipped to its end
  int number_ = 0;                 // the number of the last line ended
  bool last_at_cr_ = false;        // the last line ended was not ended by a lone LF
};

// The advice for a screen whose lines end in LF alone.
constexpr const char* lf_advice =
    "convert it with unix2dos (Debian's dos2unix package) or with tavolen --check --fix, which writes a "
    "copy with CR LF line ends beside it";

// Adds the finding of a screen whose lines end in LF alone (or that mixes LF and CR LF): a fault when a
// line continued with "\" ends in a lone LF, for a RIPscrip terminal such as SyncTERM ends a command only
// at CR and draws a stray backslash there; a note otherwise.
void check_screen_line_ends(const Text& file, char entry, const ScreenLineEnds& ends, Findings& out) {
  if (ends.lone_lf_lines == 0) return;
  const bool mixed = ends.cr_lines > 0;
  const std::string first = "line " + std::to_string(ends.first_lone_lf);
  const std::string lone = ends.lone_lf_lines == 1
                               ? first + " ends"
                               : first + " and " + counted(static_cast<std::size_t>(ends.lone_lf_lines - 1), "more line") + " end";
  const std::string how = mixed ? "mixes line ends: " + lone + " in LF alone, the others in CR LF"
                                : "has lines that end in LF alone";
  if (ends.continued_over_lf > 0) {
    out.add(file, "", entry, how + "; a RIPscrip terminal such as SyncTERM ends a command only at CR, so it draws " +
                                 counted(static_cast<std::size_t>(ends.continued_over_lf), "line") +
                                 " continued with \"\\\" wrong (the first is line " +
                                 std::to_string(ends.first_continued_over_lf) + "): " + lf_advice);
    return;
  }
  out.add(file, "", entry, how + "; no command is continued over them, so terminals draw it right, but a "
                               "RIPscrip terminal such as SyncTERM draws continued lines over a lone LF wrong: " +
                               lf_advice, Severity::note);
}

// The findings of one entry's screen file, found and read as the chooser does: only a plain file inside
// the gallery directory is opened. A file the sysop names (`gallery` false) may lie anywhere.
void check_screen_file(FileSystem& files, char entry, const Text& file, Findings& out, bool gallery = true) {
  const FileKind kind = gallery ? files.gallery_file_kind(file) : files.file_kind(file);
  if (kind != FileKind::normal) {
    const std::string outcome = entry == 0 ? " the door would not send it"
                                           : " choosing entry " + std::string(1, entry) + " only brings the chooser back";
    out.add(file, "", entry, kind_words(kind) + (kind == FileKind::outside ? ": the door never opens it, and" : ":") +
                                 outcome);
    return;
  }
  try {
    TextFileReader reader(gallery ? files.open_gallery_file(file) : files.open_for_reading(file), LineEnds::cr);
    ScreenReader screen(file, entry, out);
    screen.read(reader);
    check_screen_line_ends(file, entry, screen.ends(), out);
  } catch (const RuntimeFailure& failure) {
    out.add(file, "", entry, "cannot be read: " + (entry == 0 ? std::string("sending it") : "choosing entry " + std::string(1, entry)) +
                                 " would end the session with " + failure_words(failure));
  }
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
void check_drop_file(Door& door, Platform& platform, const Text& config_name, const Text& drop_file_dir,
                     Findings& out) {
  const Text name = drop_file_dir + "DOOR.SYS";
  const std::string origin = "; the directory " + quoted(linux_name(drop_file_dir)) + " is line 1 of the configuration file " +
                             quoted(linux_name(config_name)) + ", where the BBS writes DOOR.SYS for this node";
  const std::optional<std::string> content = read_input(platform.files, name, DropFileLines::count, out, origin);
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
  TextFileReader reader(*content, LineEnds::first_line_end);
  std::vector<ScreenEntry> entries;
  for (int k = 1; k <= ScreenList::count; ++k) {
    if (reader.at_end()) {
      out.add(screen_list_name, "", 0, "has only " + counted(static_cast<std::size_t>(k - 1), "line") +
                                           " of the 20 the chooser needs: the door would stop with error 62 (" +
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
    if (file == no_screen_name && files.gallery_file_kind(file) != FileKind::normal) continue;  // reported as unnamed
    check_screen_file(files, letter, file, out);
  }
  return out.take();
}

std::vector<NodeFinding> check_screen(FileSystem& files, std::string_view file) {
  Findings out;
  check_screen_file(files, 0, Text(file), out, false);
  return out.take();
}

std::vector<NodeFinding> check_node(Platform& platform, std::string_view config_name) {
  Findings out;
  Door door(platform);
  const Text command_line = command_line_as_written(config_name);
  if (command_line.empty()) {
    out.add("", "", 0, "no configuration file is named: the door would stop with its usage error 201");
  } else if (std::optional<Text> drop_file_dir = check_config(door, platform.files, command_line, out)) {
    check_drop_file(door, platform, trim_blanks(command_line), *drop_file_dir, out);
  }
  std::vector<NodeFinding> findings = out.take();
  for (NodeFinding& finding : check_screen_list(platform.files)) findings.push_back(std::move(finding));
  return findings;
}

std::string escaped_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
  }
  return out;
}

std::string linux_name(std::string_view dos_name) {
  const std::optional<DosPath> path = split_dos_name(dos_name);
  if (!path || path->components.empty()) return std::string(dos_name);
  std::string out = path->from_root ? "/" : "";
  for (std::size_t i = 0; i < path->components.size(); ++i) out += (i == 0 ? "" : "/") + path->components[i];
  return out;
}

std::string format_finding(const NodeFinding& finding) {
  std::string out = finding.file;
  if (!finding.where.empty()) out += (out.empty() ? "" : " ") + finding.where;
  if (finding.entry != 0 && finding.where != std::string("entry ") + finding.entry) {
    out += std::string(" (entry ") + finding.entry + ")";
  }
  return escaped_for_terminal((out.empty() ? out : out + ": ") + finding.text);
}

std::string summary_line(const std::vector<NodeFinding>& findings) {
  std::set<std::string> fault_files;
  std::set<std::string> note_files;
  std::size_t faults = 0;
  for (const NodeFinding& finding : findings) {
    const bool fault = finding.severity == Severity::fault;
    faults += fault ? 1 : 0;
    (fault ? fault_files : note_files).insert(finding.file);
  }
  const std::size_t notes = findings.size() - faults;
  if (findings.empty()) return "Node check: nothing wrong found.";
  const std::string note_words = counted(notes, "note") + " in " + counted(note_files.size(), "file");
  if (faults == 0) return "Node check: no faults; " + note_words + ".";
  const std::string fault_words = counted(faults, "fault") + " in " + counted(fault_files.size(), "file");
  return "Node check: " + fault_words + (notes == 0 ? "" : "; " + note_words) + ".";
}

std::string crlf_copy_name(std::string_view screen) {
  const std::string name = linux_name(screen);
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + ".CRLF";
  return name.substr(0, dot) + ".CRLF" + name.substr(dot);
}

namespace {

constexpr char ctrl_z = 26;

// Writes the copy of `screen` with CR LF line ends as crlf_copy_name names it: every LF without a CR
// before it gets one, up to the first Ctrl-Z; what follows it (a SAUCE record) is copied byte for byte.
// Returns the line for the report.
std::string write_crlf_copy(FileSystem& files, const std::string& screen) {
  const std::string copy = crlf_copy_name(screen);
  if (files.file_kind(copy) != FileKind::missing) {
    return "Not fixed: " + copy + " is there already; the check writes no file over another. Remove it and run --fix again.";
  }
  try {
    const std::unique_ptr<ReadableFile> file = files.open_gallery_file(screen);
    std::string converted;
    char buffer[65536];
    bool after_cr = false;
    bool after_ctrl_z = false;
    while (const std::size_t got = file->read(buffer, sizeof buffer)) {
      for (std::size_t i = 0; i < got; ++i) {
        const char c = buffer[i];
        if (c == '\n' && !after_cr && !after_ctrl_z) converted += '\r';
        converted += c;
        after_cr = c == '\r';
        after_ctrl_z = after_ctrl_z || c == ctrl_z;
      }
    }
    // Written whole under a temporary name in the screen's own folder, held by descriptor, then moved
    // into place: a folder swapped for a link meanwhile stops the copy instead of redirecting it.
    files.write_gallery_file(copy, converted, false);
  } catch (const RuntimeFailure& failure) {
    return "Not fixed: " + linux_name(screen) + " to " + copy + ": " + failure_words(failure) + ".";
  }
  return "Fixed: wrote " + copy + ", a copy of " + linux_name(screen) + " with CR LF line ends; " +
         linux_name(screen) + " is unchanged. To use the copy, move it over the screen: mv " + copy + " " +
         linux_name(screen);
}

// Whether a finding is the one about a screen's lone LF line ends.
bool lone_lf_finding(const NodeFinding& finding) {
  return finding.where.empty() && finding.entry != 0 && finding.text.find("in LF alone") != std::string::npos;
}

}  // namespace

std::string findings_report(const std::vector<NodeFinding>& findings) {
  std::string faults;
  std::string notes;
  for (const NodeFinding& finding : findings) {
    if (finding.severity == Severity::fault) {
      faults += format_finding(finding) + "\n";
    } else {
      notes += "  " + format_finding(finding) + "\n";
    }
  }
  if (notes.empty()) return faults;
  return faults + "Notes (outside the RIPscrip 1.54 letter, but drawn right by terminals such as SyncTERM and RIPtermJS):\n" +
         notes;
}

int run_node_check(Platform& platform, std::string_view config_name, std::string& report, bool fix) {
  const std::vector<NodeFinding> findings = check_node(platform, config_name);
  const auto faults = std::count_if(findings.begin(), findings.end(),
                                    [](const NodeFinding& finding) { return finding.severity == Severity::fault; });
  report += findings_report(findings);
  if (fix) {
    std::set<std::string> fixed;
    for (const NodeFinding& finding : findings) {
      if (lone_lf_finding(finding) && fixed.insert(finding.file).second) {
        report += escaped_for_terminal(write_crlf_copy(platform.files, finding.file)) + "\n";
      }
    }
    if (fixed.empty()) report += "Nothing to fix: no screen has lines that end in LF alone.\n";
  }
  report += escaped_for_terminal(summary_line(findings)) + "\n";
  return faults == 0 ? 0 : 1;
}

}  // namespace tavolen
