// The simulated caller's closing report.
#include "caller_report.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "door_stream.h"

namespace tavolen::caller {
namespace {

namespace fs = std::filesystem;

// Width of one column of chooser labels.
constexpr std::size_t label_width = 38;
// Bytes of a screen file's beginning shown in the report.
constexpr std::size_t preview_bytes = 48;

std::optional<std::string> read_file(const fs::path& path) {
  // Binary mode keeps CR and LF as stored, since identify() compares these bytes one by one with
  // what was received.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can have.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// `name` in `dir`, as written or else in any case, the way the door finds DOS names.
std::optional<fs::path> find_in(const fs::path& dir, const std::string& name) {
  std::error_code error;
  // An exact match wins before any scan, so the directory is read only when the case differs. The
  // error code overload turns a missing folder into "no match" rather than an exception.
  if (fs::is_regular_file(dir / name, error)) return dir / name;
  // A folder that can't be opened gives the end iterator, so the loop doesn't run. When two names
  // differ only in case, the one returned depends on the directory's unspecified order.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
    if (lower(entry.path().filename().string()) == lower(name) && entry.is_regular_file(error))
      return entry.path();
  return std::nullopt;
}

// The content of `name` in `dir`, found the way find_in() finds it.
std::optional<std::string> read_named(const fs::path& dir, const std::string& name) {
  std::optional<fs::path> path = find_in(dir, name);
  return path ? read_file(*path) : std::nullopt;
}

// The file name of chooser entry `index` (0 to 19) in the door's FILELIST.DAT; empty when unknown.
std::string listed_name(const fs::path& door_dir, std::size_t index) {
  std::optional<std::string> list = read_named(door_dir, "FILELIST.DAT");
  if (!list) return "";
  // A single CR anywhere makes CR the separator; otherwise lines are split at LF. With CR LF
  // endings, "A\r\nB" splits into "A" and "\nB", and the loop below drops the leading LF, leaving
  // "B".
  char end = list->find('\r') == std::string::npos ? '\n' : '\r';
  std::istringstream lines(*list);
  std::string line;
  // Reads index + 1 lines, so index 0 takes the first. A list that ends sooner gives an empty
  // name.
  for (std::size_t k = 0; k <= index; ++k) {
    if (!std::getline(lines, line, end)) return "";
    if (end == '\r' && !line.empty() && line.front() == '\n') line.erase(0, 1);
  }
  // The name lies in the first 13 columns, blank-padded on either side; a shorter line is taken
  // whole.
  std::string name = line.substr(0, 13);
  name.erase(0, name.find_first_not_of(' '));
  // For an all-blank field the erase above has already emptied the name; npos + 1 then wraps to 0,
  // which is valid for an empty string.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// What the shown bytes are: the listed screen file as the door sends it, or how they differ.
std::string identify(const fs::path& door_dir, const std::string& key, std::string_view shown) {
  if (door_dir.empty() || key.size() != 1) return "";
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key.front())));
  // Letters A to T map to entries 0 to 19, so "c" becomes "C" and picks entry 2.
  if (letter < 'A' || letter > 'T') return "";
  std::string name = listed_name(door_dir, static_cast<std::size_t>(letter - 'A'));
  // A name holding a backslash or colon carries a DOS path or drive, so it is reported as listed
  // without a lookup in door_dir.
  if (name.empty() || name.find_first_of("\\:") != std::string::npos) return name;
  std::optional<std::string> stored = read_named(door_dir, name);
  if (!stored) return name + " (not found here)";
  std::string expected = screen_as_sent(*stored);
  if (expected == shown) return name + ", exactly as the door sends it";
  // The four-iterator form stops at the shorter end, so a truncated screen differs at its own
  // length: "ABC" against "AB" gives byte 2, counted from 0.
  auto [at, ignored] = std::mismatch(expected.begin(), expected.end(), shown.begin(), shown.end());
  return name + ", DIFFERS from it at byte " + std::to_string(at - expected.begin());
}

std::string line_count(std::string_view bytes) {
  // Counts LF bytes, so an unfinished last line adds nothing.
  return std::to_string(std::count(bytes.begin(), bytes.end(), '\n')) + " lines";
}

// The labels in two columns when they all fit, else one per line.
void add_labels(std::ostringstream& out, const std::vector<std::string>& labels) {
  // Labels of up to 36 characters count as narrow, which leaves at least two blanks before the
  // second column.
  bool narrow = std::all_of(labels.begin(), labels.end(),
                            [](const std::string& l) { return l.size() < label_width - 1; });
  // Rounds up so that the left column takes the odd label: five labels make three rows, pairing 0
  // with 3 and 1 with 4, with 2 alone. In the wide layout half equals the label count, so the
  // right side stays empty.
  std::size_t half = narrow ? (labels.size() + 1) / 2 : labels.size();
  for (std::size_t row = 0; row < half; ++row) {
    std::string left = labels[row];
    if (narrow) left.resize(label_width, ' ');
    out << "        " << left << (row + half < labels.size() ? labels[row + half] : "") << '\n';
  }
}

void add_seen(std::ostringstream& out, const CallerSession& session, const ReportOptions& options,
              const std::vector<Seen>& seen) {
  std::string_view received = session.received();
  // Points into `seen`, which outlives the loop. It changes only at a chooser, so screens shown in
  // between don't stop a repeated chooser from being recognised.
  const std::vector<std::string>* last_labels = nullptr;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const Seen& item = seen[i];
    std::string_view bytes = received.substr(item.begin, item.end - item.begin);
    std::string name(kind_name(item.kind));
    if (item.kind == SeenKind::screen_file || item.kind == SeenKind::picture) name += ", key " + item.key;
    if (item.kind == SeenKind::chooser && !item.key.empty()) name += ", no screen for " + item.key;
    // Pads to 28 columns, but a longer name still gets one blank before its byte count.
    name.resize(std::max<std::size_t>(name.size() + 1, 28), ' ');
    out << (i < 9 ? "   " : "  ") << i + 1 << ". " << name << bytes.size() << " bytes";
    if (item.kind == SeenKind::chooser) {
      bool same = last_labels && *last_labels == item.labels;
      out << (same ? " (same buttons)\n" : ", buttons:\n");
      if (!same) add_labels(out, item.labels);
      last_labels = &item.labels;
    } else if (item.kind == SeenKind::picture) {
      out << (bytes.starts_with(marks::sixel_start) ? ", sixel graphics\n" : ", ANSI block art\n");
    } else if (item.kind == SeenKind::screen_file) {
      std::string what = identify(options.door_dir, item.key, bytes);
      out << ", " << line_count(bytes) << (what.empty() ? "" : ": " + what) << "\n        begins \""
          << escape_bytes(bytes.substr(0, preview_bytes)) << "\"\n";
    } else {
      out << '\n';
    }
  }
}

void add_traffic(std::ostringstream& out, const CallerSession& session) {
  std::size_t pieces = 0;
  std::string keys;
  // Each door event counts as one piece, while each caller event becomes one escaped,
  // blank-separated group of keys.
  for (const TrafficEvent& event : session.traffic()) {
    if (event.from_door) {
      ++pieces;
    } else {
      if (!keys.empty()) keys += ' ';
      keys += escape_bytes(event.bytes);
    }
  }
  out << "Sent to the door: " << session.bytes_sent() << " bytes: " << (keys.empty() ? "(nothing)" : keys)
      << '\n'
      << "Received from the door: " << session.received().size() << " bytes in " << pieces << " pieces\n";
}

}  // namespace

std::string session_report(const CallerSession& session, const ReportOptions& options) {
  std::ostringstream out;
  std::vector<Seen> seen = find_screens(session.received(), session.traffic());
  out << "Screens and notices received:" << (seen.empty() ? " none\n" : "\n");
  add_seen(out, session, options, seen);
  add_traffic(out, session);
  out << "Door: " << (session.exit_status() ? session.exit_status()->text() : "still running") << '\n';
  if (!options.outcome.empty()) out << "Script: " << options.outcome << '\n';
  // Holds pointers to the strings in `options` to avoid copies; an empty path drops its line from
  // the report.
  const std::array<std::pair<const char*, const std::string*>, 4> saved{{
      {"Pictures saved in: ", &options.pictures_path},
      {"Whole byte stream saved to: ", &options.record_path},
      {"Timed traffic log saved to: ", &options.timeline_path},
      {"Console output saved to: ", &options.console_path},
  }};
  for (const auto& [label, path] : saved)
    if (!path->empty()) out << label << *path << '\n';
  return out.str();
}

namespace {

// A picture's file name extension by what it holds: a sixel image, kitty's graphics, or ANSI text.
const char* picture_extension(std::string_view bytes) {
  // Searches the whole picture, so bytes ahead of the start mark don't matter, and sixel wins if
  // both marks occur.
  if (bytes.find(marks::sixel_start) != std::string_view::npos) return ".sixel";
  if (bytes.find(marks::kitty_start) != std::string_view::npos) return ".kitty";
  return ".ans";
}

}  // namespace

std::optional<std::vector<fs::path>> save_pictures(const CallerSession& session, const fs::path& dir) {
  std::error_code error;
  // The error is not examined here: without a usable folder, opening the first picture's file
  // fails and the function returns nothing.
  fs::create_directories(dir, error);
  std::vector<fs::path> written;
  std::string_view received = session.received();
  for (const Seen& item : find_screens(received, session.traffic())) {
    if (item.kind != SeenKind::picture) continue;
    std::string_view bytes = received.substr(item.begin, item.end - item.begin);
    // Numbers count saved pictures, not all items seen, so they have no gaps; 7 becomes "07" and
    // 100 stays as it is.
    std::string number = std::to_string(written.size() + 1);
    if (number.size() < 2) number.insert(number.begin(), '0');
    std::string key;
    // Replacing everything but letters and digits keeps path separators out of the file name.
    for (char c : item.key) key += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    fs::path path = dir / (number + "-" + key + picture_extension(bytes));
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Stops at the first failure; pictures written earlier stay on disk although their paths are
    // not returned.
    if (!out) return std::nullopt;
    written.push_back(path);
  }
  // A session without pictures returns an empty list, which is distinct from the nothing returned
  // on failure.
  return written;
}

}  // namespace tavolen::caller
