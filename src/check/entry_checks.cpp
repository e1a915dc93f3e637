// The screen list's entries: the fixed columns of each line, the label on its button, and the screen
// files the entries name.
#include <algorithm>
#include <set>

#include "check/check_parts.h"
#include "errors/error_trap.h"
#include "platform/text_file.h"
#include "screens/screen_chooser.h"
#include "session/text_rules.h"
#include "startup/screen_list.h"

namespace tavolen {

namespace {

constexpr std::size_t name_width = 13;       // columns 1 to 13 hold the file name
constexpr std::size_t description_end = 64;  // the description ends at column 64

// A fault of the chooser's button line without its "|1U at column 51: " start: that column counts in
// the line the door builds, which the sysop never sees.
std::string without_command_column(const std::string& fault) {
  const std::size_t at = fault.find(" at column ");
  const std::size_t colon = fault.find(": ", at == std::string::npos ? 0 : at);
  return at == std::string::npos || colon == std::string::npos ? fault : fault.substr(colon + 2);
}

// The label the caller sees on entry k's button (escapes undone), or nothing when its characters break
// the chooser's button line; adds that finding.
std::optional<std::string> check_button_line(int k, const Text& line, const ScreenEntry& entry, Findings& out) {
  const char letter = static_cast<char>('@' + k);
  const ButtonAnswer answer = button_with_label(k, entry);
  if (answer.shown) {
    // A label that terminals draw as it stands (a bare "!"): a note, and the label is the caller's.
    std::vector<std::string> notes;
    for (const std::string& note : answer.notes) notes.push_back(without_command_column(note));
    if (!notes.empty()) {
      out.add_entry(letter, "the label " + quoted_for_terminal(label_description(entry)) +
                    " is outside the RIPscrip 1.54 letter, though SyncTERM and RIPtermJS draw it right: " +
                    faults_text(notes, notes.size(), "note"), Severity::note);
    }
    return answer.shown;
  }
  std::string text = "the label " + quoted_for_terminal(label_description(entry)) +
                     " holds RIPscrip characters that break the chooser's button line";
  const std::size_t special = std::min(line.find_first_of("!|\\", name_width), line.find("<>", name_width));
  if (special != std::string::npos) {
    text += " (the first, " + quoted_for_terminal(line.substr(special, 1)) + ", in column " +
            std::to_string(special + 1) + " of its FILELIST.DAT line)";
  }
  text += ": " + joined(answer.reasons);
  std::vector<std::string> faults;
  for (const std::string& fault : answer.faults) faults.push_back(without_command_column(fault));
  if (!faults.empty()) text += (answer.reasons.empty() ? "" : "; ") + faults_text(without_repeats(faults));
  out.add_entry(letter, text);
  return std::nullopt;
}

// Adds the finding of a label too wide for its 260-pixel button, if it is.
void check_label_width(char letter, const std::string& label, bool cut_at_50, Findings& out) {
  const int width = label_width(label);
  if (width <= button_width) return;
  std::string text = "the label " + quoted_for_terminal(label) + " is " + std::to_string(width) +
                     " pixels wide in font 0 and spills out of its " + std::to_string(button_width) +
                     "-pixel button; " + std::to_string(label_room) + " characters fit after \"(" + letter + ") \"";
  if (cut_at_50) text += " (and the door reads only the first 50 characters of a description)";
  out.add_entry(letter, text);
}

// Adds the findings of the fixed columns of one screen-list line: a name cut by column 13, a
// character in the unread column 14.
void check_columns(char letter, const Text& line, Findings& out) {
  if (line.size() <= name_width || line[name_width] == ' ') return;
  const std::size_t word_end = line.find(' ', name_width);
  if (line[name_width - 1] != ' ') {
    out.add_entry(letter, "the file name " + quoted_for_terminal(line.substr(0, line.find(' '))) +
                              " runs past column 13: the door reads " +
                              quoted_for_terminal(trim_blanks(line.substr(0, name_width))) + " and takes " +
                              quoted_for_terminal(line.substr(name_width + 1, word_end - name_width - 1)) +
                              " as the start of the description");
  } else {
    out.add_entry(letter, "column 14 holds " + quoted_for_terminal(line.substr(name_width, 1)) +
                              ", which the door does not read: descriptions begin in column 15");
  }
}

// The findings of one screen-list line and the entry the door makes of it.
void check_entry(int k, const Text& line, Findings& out) {
  const char letter = static_cast<char>('@' + k);
  const ScreenEntry entry = screen_entry_from(line);
  check_columns(letter, line, out);
  if (trim_blanks(std::string_view(line).substr(0, name_width)).empty()) {
    // A blank entry is a kind of entry the guide offers ("No Screen Here Yet"), not a fault.
    out.add_entry(letter,
                  "no screen file is named in columns 1 to 13: the button shows " +
                      quoted_for_terminal(label_description(entry)) +
                      " and choosing it only brings the chooser back; that keeps the entry free for a screen to "
                      "come: nothing to do, or name a screen file in columns 1 to 13",
                  Severity::note, FindingKind::blank_entry);
  }
  const bool cut_at_50 = line.size() > description_end &&
                         !trim_blanks(std::string_view(line).substr(description_end)).empty();
  const std::optional<std::string> label = check_button_line(k, line, entry, out);
  std::string shown = label ? *label : std::string(1, '(');
  if (!label) {  // appended: GCC 12 takes "(" + a temporary for an overlapping copy in a Release build
    shown += letter;
    shown += ") ";
    shown += label_description(entry);
  }
  check_label_width(letter, shown, cut_at_50, out);
}

}  // namespace

bool label_fits_button(int k, const std::string& description) {
  Text line = "X";  // any screen name: only the description is looked at
  line.resize(name_width + 1, ' ');
  Findings findings;
  check_entry(k, line + description, findings);
  const std::vector<NodeFinding> found = findings.take();
  return std::none_of(found.begin(), found.end(), [](const NodeFinding& f) { return f.severity == Severity::fault; });
}

void check_entries(FileSystem& files, Findings& out, bool host_adds_cr) {
  const Text screen_list_name = screen_list_file;
  const std::optional<std::string> content = read_input(files, screen_list_name, ScreenList::count, out);
  if (!content) return;
  check_line_ends(screen_list_name, *content, ScreenList::count, out);
  TextFileReader reader(*content, LineEnds::first_line_end);
  std::vector<ScreenEntry> entries;
  for (int k = 1; k <= ScreenList::count; ++k) {
    if (reader.at_end()) {
      out.add(screen_list_name, "", 0, "has only " + counted(static_cast<std::size_t>(k - 1), "line") +
                                           " of the 20 the chooser needs: the door would stop with error 62 (" +
                                           failure_message(failure::input_past_end).text + ")",
                                                   Severity::fault, FindingKind::file);
      break;
    }
    Text line;
    try {
      line = reader.read_line();
    } catch (const RuntimeFailure& failure) {  // a line longer than the door reads
      out.add(screen_list_name, "line " + std::to_string(k), 0,
              "is longer than " + std::to_string(longest_line) + " bytes: the door would stop with " +
                  failure_words(failure), Severity::fault, FindingKind::file);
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
    check_screen_file(files, letter, file, out, true, host_adds_cr);
  }
}

}  // namespace tavolen


