// The screens' lines as the caller's terminal receives them: their RIPscrip commands, continued over
// lines or not, and their line ends.
#include "check/check_parts.h"
#include "pictures/screen_lines.h"
#include "platform/text_file.h"

namespace tavolen {

namespace {

constexpr std::size_t rip_findings_per_file = 10;  // lines reported one by one, the rest counted

// True when a RIPscrip line ends in a backslash that no other escapes, so that the next line continues it.
bool continues(const std::string& line) { return rip::continues_line(rip::trailing_backslashes(line)); }

// The findings of one screen's RIPscrip commands, gathered line by line as the lines are read: the
// first few lines with faults (and with notes) one by one, the rest counted.
class RipLineFindings {
 public:
  RipLineFindings(const Text& file, char entry, Findings& out) : file_(file), entry_(entry), out_(out) {}

  // Checks one RIPscrip command that begins at line `number`, its continued lines joined: `starts[i]`
  // is where line number + i begins in `joined`, so that every finding names the line and column a text
  // editor shows.
  // Only the faults named are spelt out, the rest counted: a line of thousands of faulty commands costs
  // in step with its length.
  void check(const std::string& joined, int number, const std::vector<std::size_t>& starts) {
    const rip::LineSummary found = rip::summarise_line(joined, faults_per_line);
    add(placed(found.faults, number, starts), found.fault_count, Severity::fault, faults_reported_, faults_more_);
    add(placed(found.notes, number, starts), found.note_count, Severity::note, notes_reported_, notes_more_);
  }

  // Adds the counts of the lines not reported one by one.
  void finish() {
    if (faults_more_ > 0) {
      out_.add(file_, "", entry_, counted(faults_more_, "more RIPscrip line") + " that a 1.54 terminal cannot parse",
              Severity::fault, FindingKind::rip_line);
    }
    if (notes_more_ > 0) {
      out_.add(file_, "", entry_, counted(notes_more_, "more RIPscrip line") + " outside the 1.54 letter that "
               "terminals draw right all the same", Severity::note, FindingKind::rip_line);
    }
  }

 private:
  // The checker's `text` with its "at column N" (counted in the joined command) as the line and column of
  // the file; `line` gets that line. A command on one line keeps its text as it is.
  static std::string on_physical_line(const std::string& text, int number, const std::vector<std::size_t>& starts,
                                      int& line) {
    static const std::string marker = " at column ";
    const std::size_t at = text.find(marker);
    if (starts.size() < 2 || at == std::string::npos) return text;
    std::size_t digits_end = at + marker.size();
    while (digits_end < text.size() && text[digits_end] >= '0' && text[digits_end] <= '9') ++digits_end;
    if (digits_end == at + marker.size()) return text;
    const std::size_t column = std::stoul(text.substr(at + marker.size(), digits_end - at - marker.size()));
    std::size_t piece = 0;
    while (piece + 1 < starts.size() && starts[piece + 1] < column) ++piece;
    line = number + static_cast<int>(piece);
    return text.substr(0, at) + " at line " + std::to_string(line) + ", column " +
           std::to_string(column - starts[piece]) + text.substr(digits_end);
  }

  // The texts on the file's own lines, and the line of the first of them (0 for none).
  struct Placed {
    std::vector<std::string> texts;
    int line = 0;
  };
  static Placed placed(const std::vector<std::string>& texts, int number, const std::vector<std::size_t>& starts) {
    Placed out;
    for (const std::string& text : texts) {
      int line = number;
      out.texts.push_back(on_physical_line(text, number, starts, line));
      if (out.line == 0) out.line = line;
    }
    if (out.line == 0) out.line = number;
    return out;
  }

  void add(const Placed& found, std::size_t count, Severity severity, std::size_t& reported, std::size_t& more) {
    if (count == 0) return;
    const std::vector<std::string>& texts = found.texts;
    const int number = found.line;
    if (reported == rip_findings_per_file) {
      ++more;
      return;
    }
    ++reported;
    const std::string text = severity == Severity::fault
                                 ? "a RIPscrip 1.54 terminal cannot parse this line: " + faults_text(texts, count)
                                 : "outside the RIPscrip 1.54 letter, though SyncTERM and RIPtermJS draw it right: " +
                                       faults_text(texts, count, "note");
    out_.add(file_, "line " + std::to_string(number), entry_, text, severity, FindingKind::rip_line);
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

  // Reads the whole file through `reader`, its lines cut by the screens' one reader of lines; the check
  // joins continued commands itself, so as to skip the ones too long to check.
  void read(TextFileReader& reader) {
    rip::ScreenLineReader lines(longest_line, false);
    while (!reader.at_end()) {
      for (const char c : reader.read_bytes(longest_line)) {
        if (lines.take(c) == rip::ScreenLineReader::Took::joined_line) end_line(lines.line(), lines.ended_by_lone_lf());
      }
    }
    if (lines.finish()) end_line(lines.line(), false);
    // The last line may end at the file's end or at a Ctrl-Z rather than at CR: it tells nothing.
    if (last_at_cr_) --ends_.cr_lines;
    if (!chain_.empty()) check_chain();
    rip_.finish();
  }

  const ScreenLineEnds& ends() const { return ends_; }

 private:
  // Takes a line of the file that ended at a lone LF or at CR (or at the file's end).
  void end_line(const rip::ScreenLine& read, bool lone_lf) {
    const bool too_long = read.length > longest_line;
    ++number_;
    last_at_cr_ = !lone_lf;
    ScreenLineEnds& e = ends_;
    (lone_lf ? e.lone_lf_lines : e.cr_lines) += 1;
    if (lone_lf && e.first_lone_lf == 0) e.first_lone_lf = number_;
    if (too_long) {
      out_.add(file_, "line " + std::to_string(number_), entry_,
               "is longer than " + std::to_string(longest_line) + " bytes, the longest line the check reads: "
               "no RIPscrip terminal reads a command of that length; the check skips the line",
                       Severity::fault, FindingKind::rip_line);
      if (!chain_.empty()) check_chain();
      return;
    }
    const std::string& line = read.text;
    const bool in_command = !chain_.empty() || chain_overflowed_ || line.starts_with("!|");
    const bool continued = in_command && continues(line);
    if (continued && lone_lf && ++e.continued_over_lf == 1) e.first_continued_over_lf = number_;
    if (!in_command) return;  // plain text for the terminal's text window
    if (chain_overflowed_) {  // the rest of a command too long to check
      chain_overflowed_ = continued;
      return;
    }
    if (chain_.empty()) {
      chain_start_ = number_;
      chain_starts_.clear();
    }
    if (chain_.size() + line.size() > longest_line) {
      out_.add(file_, "line " + std::to_string(chain_start_), entry_,
               "starts a command continued over more than " + std::to_string(longest_line) +
                   " bytes: no RIPscrip terminal reads a command of that length; the check skips it",
                           Severity::fault, FindingKind::rip_line);
      chain_.clear();
      chain_overflowed_ = continued;
      return;
    }
    chain_starts_.push_back(chain_.size());
    chain_ += continued ? line.substr(0, line.size() - 1) : line;
    if (!continued) check_chain();
  }

  // Checks the RIPscrip command gathered over one or more lines.
  void check_chain() {
    rip_.check(chain_, chain_start_, chain_starts_);
    chain_.clear();
  }

  const Text& file_;
  char entry_;
  Findings& out_;
  RipLineFindings rip_;
  ScreenLineEnds ends_;
  std::string chain_;              // a RIPscrip command continued over lines, joined so far
  int chain_start_ = 0;            // the line it started on
  std::vector<std::size_t> chain_starts_;  // where each of its lines begins in it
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
void check_screen_line_ends(const Text& file, char entry, const ScreenLineEnds& ends, bool host_adds_cr,
                            Findings& out) {
  if (ends.lone_lf_lines == 0) return;
  const bool mixed = ends.cr_lines > 0;
  const std::string first = "line " + std::to_string(ends.first_lone_lf);
  const std::string lone = ends.lone_lf_lines == 1
                               ? first + " ends"
                               : first + " and " + counted(static_cast<std::size_t>(ends.lone_lf_lines - 1), "more line") + " end";
  const std::string how = mixed ? "mixes line ends: " + lone + " in LF alone, the others in CR LF"
                                : "has lines that end in LF alone";
  if (host_adds_cr) {
    out.add(file, "", entry, how + "; the host turns each LF the door sends into CR LF (TAVOLEN_LINE_ENDS=lf, as "
            "tavolen-node --host-adds-cr sets), so callers get CR LF and terminals draw it right: nothing to do "
            "under this host; elsewhere " + lf_advice, Severity::note, FindingKind::lone_lf_screen);
    return;
  }
  if (ends.continued_over_lf > 0) {
    out.add(file, "", entry, how + "; a RIPscrip terminal such as SyncTERM ends a command only at CR, so it draws " +
                                 counted(static_cast<std::size_t>(ends.continued_over_lf), "line") +
                                 " continued with \"\\\" wrong (the first is line " +
                                 std::to_string(ends.first_continued_over_lf) + "): " + lf_advice,
                                         Severity::fault, FindingKind::lone_lf_screen);
    return;
  }
  out.add(file, "", entry, how + "; no command is continued over them, so terminals draw it right, but a "
                               "RIPscrip terminal such as SyncTERM draws continued lines over a lone LF wrong: " +
                               lf_advice, Severity::note, FindingKind::lone_lf_screen);
}

// Why a screen that stat() cannot find will not open, when that is not its absence (a folder on the way
// that the doors' user may not enter, say): the open's own failure; nothing for a screen missing indeed.
std::optional<RuntimeFailure> refusal_of_open(FileSystem& files, const Text& file, bool gallery) {
  try {
    (gallery ? files.open_gallery_file(file) : files.open_for_reading(file)).reset();
  } catch (const RuntimeFailure& failure) {
    if (failure.number == failure::file_not_found || failure.number == failure::path_not_found) return std::nullopt;
    return failure;
  }
  return std::nullopt;  // it opens after all: the reading below tells what it holds
}

}  // namespace

// The findings of one entry's screen file, found and read as the chooser does: only a plain file inside
// the gallery directory is opened. A file the sysop names (`gallery` false) may lie anywhere.
void check_screen_file(FileSystem& files, char entry, const Text& file, Findings& out, bool gallery,
                       bool host_adds_cr) {
  const FileKind kind = gallery ? files.gallery_file_kind(file) : files.file_kind(file);
  const std::optional<RuntimeFailure> refused = kind == FileKind::missing ? refusal_of_open(files, file, gallery)
                                                                           : std::nullopt;
  if (refused) {
    out.add(file, "", entry, "cannot be opened: " + failure_words(*refused) +
            (entry == 0 ? "; the door would not send it" : "; choosing entry " + std::string(1, entry) +
            " only brings the chooser back"), Severity::fault, FindingKind::screen_file);
    return;
  }
  if (kind != FileKind::normal) {
    const std::string outcome = entry == 0 ? " the door would not send it"
                                           : " choosing entry " + std::string(1, entry) + " only brings the chooser back";
    out.add(file, "", entry, kind_words(kind) + (kind == FileKind::outside ? ": the door never opens it, and" : ":") +
                                 outcome, Severity::fault, FindingKind::screen_file);
    return;
  }
  try {
    TextFileReader reader(gallery ? files.open_gallery_file(file) : files.open_for_reading(file), LineEnds::cr);
    ScreenReader screen(file, entry, out);
    screen.read(reader);
    check_screen_line_ends(file, entry, screen.ends(), host_adds_cr, out);
  } catch (const RuntimeFailure& failure) {
    out.add(file, "", entry, "cannot be read: " + (entry == 0 ? std::string("sending it") : "choosing entry " + std::string(1, entry)) +
                                 " would end the session with " + failure_words(failure),
                                         Severity::fault, FindingKind::screen_file);
  }
}

}  // namespace tavolen
