// Reading a received byte stream into the door's screens and notices.
#include "door_stream.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavolen::caller {
namespace {

// A byte sequence that closes one kind of thing.
struct Ending {
  // Each view refers to a constant from marks, so it stays valid for the whole run.
  std::string_view bytes;
  SeenKind kind;
};

// The Enter prompt closes both the credits and a shown screen file; find_screens() tells them apart.
constexpr std::array<Ending, 14> endings{{
    {marks::text_menu_end, SeenKind::main_menu},
    {marks::text_chooser_end, SeenKind::chooser},
    {marks::text_enter_prompt, SeenKind::picture},
    {marks::text_closing_lines, SeenKind::closing},
    {marks::menu_end, SeenKind::main_menu},
    {marks::chooser_end, SeenKind::chooser},
    {marks::enter_prompt, SeenKind::screen_file},
    {marks::refusal, SeenKind::refusal},
    {marks::closing_lines, SeenKind::closing},
    {marks::error_notice, SeenKind::error_notice},
    {marks::time_expired, SeenKind::time_expired},
    {marks::sysop_notice, SeenKind::sysop_notice},
    {marks::idle_warning, SeenKind::idle_warning},
    {marks::line_noise, SeenKind::line_noise},
}};

// A kind without an entry here reads as "?" in kind_name(). The array's size is written out, so a
// new kind needs both a new entry and a higher count.
constexpr std::array<std::pair<SeenKind, std::string_view>, 12> kind_names{{
    {SeenKind::picture, "picture"},
    {SeenKind::main_menu, "main menu"},
    {SeenKind::chooser, "chooser"},
    {SeenKind::credits, "credits"},
    {SeenKind::screen_file, "screen file"},
    {SeenKind::refusal, "refusal (no RIPscrip)"},
    {SeenKind::closing, "closing lines"},
    {SeenKind::error_notice, "error notice"},
    {SeenKind::time_expired, "time expired notice"},
    {SeenKind::sysop_notice, "sysop notice (F1)"},
    {SeenKind::idle_warning, "inactivity warning"},
    {SeenKind::line_noise, "line noise (F4)"},
}};

// Notices are found by their own text; screens span everything since the previous thing found.
bool is_notice(SeenKind kind) {
  // This lists the screens, so a kind added to SeenKind counts as a notice until it is named here.
  // The closing lines and the refusal count as notices too.
  return kind != SeenKind::main_menu && kind != SeenKind::chooser && kind != SeenKind::credits &&
         kind != SeenKind::screen_file && kind != SeenKind::picture;
}

// Where an ending was found.
struct Hit {
  // Offset of the ending's first byte, not of the screen that it closes.
  std::size_t at;
  const Ending* ending;
};

std::vector<Hit> find_endings(std::string_view received) {
  std::vector<Hit> hits;
  // One pass over the stream for each ending, so the hits come out grouped by pattern.
  for (const Ending& ending : endings)
    for (std::size_t at = received.find(ending.bytes); at != std::string_view::npos;
         at = received.find(ending.bytes, at + ending.bytes.size()))
      hits.push_back({at, &ending});
  // find_screens() walks the hits in stream order. No ending is the beginning of another, so two
  // hits never share an offset and an unstable sort is enough.
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
  return hits;
}

// The last bytes the caller sent before the door's output reached `offset`.
std::string key_before(const std::vector<TrafficEvent>& traffic, std::size_t offset) {
  // For a sent event, `offset` is how much had been received at that moment. With sends at 120,
  // 480 and 620 and a screen at 500, the send at 480 wins. The key stays empty when nothing was
  // sent by then.
  std::string key;
  for (const TrafficEvent& event : traffic)
    if (!event.from_door && event.offset <= offset) key = escape_bytes(event.bytes);
  return key;
}

// A screen file shown behind its reset, or a picture behind its text opening: content from the end of
// that `opening` to the Enter prompt.
Seen shown_screen(std::string_view received, std::size_t begin, std::size_t prompt_at,
                  const std::vector<TrafficEvent>& traffic, SeenKind kind = SeenKind::screen_file,
                  std::string_view opening = marks::screen_reset) {
  // The view stops at the prompt, so an opening that belongs to a later screen cannot match.
  std::string_view before = received.substr(begin, prompt_at - begin);
  std::size_t reset = before.find(opening);
  // With `begin` 1000 and the 8-byte screen reset found 40 bytes in, the content starts at 1048.
  // Without an opening it starts at `begin`.
  std::size_t content = reset == std::string_view::npos ? begin : begin + reset + opening.size();
  Seen seen{kind, content, prompt_at, {}, {}};
  // The key is looked up at the opening, not at the content, so a key sent while the screen was
  // already arriving is not taken for the one that asked for it.
  seen.key = key_before(traffic, reset == std::string_view::npos ? begin : begin + reset);
  return seen;
}

// The entries of a text chooser: each letter's "(L) " and the description up to its padding.
std::vector<std::string> text_chooser_labels(std::string_view chooser) {
  std::vector<std::string> labels;
  for (char letter : std::string_view("ABCDEFGHIJKLMNOPQRSTX")) {
    std::string open = std::string("(") + letter + ") ";
    // Letters other than X must have a blank before the parenthesis; the search for `open` below
    // then steps over that blank.
    std::size_t start = chooser.find(letter == 'X' ? open : " " + open);
    if (start == std::string_view::npos) break;
    std::size_t text = chooser.find(open, start) + open.size();
    if (chooser.substr(text).starts_with("\033[")) text = chooser.find('m', text) + 1;  // the label's colour
    std::size_t stop = chooser.find('\033', text);
    std::string_view label = chooser.substr(text, stop == std::string_view::npos ? stop : stop - text);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    // " (B) ", a colour sequence, "Moon   " and another escape give "(B) Moon".
    labels.push_back(open + std::string(label));
  }
  return labels;
}

}  // namespace

std::vector<Seen> find_screens(std::string_view received, const std::vector<TrafficEvent>& traffic) {
  // A letter without a screen file: the display's reset, then at once the chooser's own.
  const std::string again = std::string(marks::screen_reset) + std::string(marks::screen_reset);
  const std::string text_again = std::string(marks::text_opening) + std::string(marks::text_opening);
  std::vector<Seen> found;
  // One past the last byte already assigned. Screens start here, so a notice in the middle of a
  // screen makes that screen start behind the notice.
  std::size_t previous = 0;
  for (const Hit& hit : find_endings(received)) {
    if (hit.at < previous) continue;  // inside something already found
    std::size_t end = hit.at + hit.ending->bytes.size();
    std::string_view segment = received.substr(previous, end - previous);
    if (is_notice(hit.ending->kind)) {
      // Bytes between `previous` and the notice end up in no entry.
      found.push_back({hit.ending->kind, hit.at, end, {}, {}});
    } else if (hit.ending->kind == SeenKind::picture) {
      if (segment.find(marks::text_credits_end) != std::string_view::npos) {
        found.push_back({SeenKind::credits, previous, end, {}, {}});
      } else {
        found.push_back(shown_screen(received, previous, hit.at, traffic, SeenKind::picture, marks::text_opening));
      }
    } else if (hit.ending->kind != SeenKind::screen_file) {
      Seen seen{hit.ending->kind, previous, end, {}, {}};
      if (seen.kind == SeenKind::chooser) seen.labels = chooser_labels(segment);
      // Only a chooser whose segment opens with two resets in a row gets a key; otherwise the key
      // stays empty.
      if (seen.kind == SeenKind::chooser && (segment.starts_with(again) || segment.starts_with(text_again)))
        seen.key = key_before(traffic, previous);
      found.push_back(std::move(seen));
    } else if (segment.find(marks::credits_title) != std::string_view::npos) {
      found.push_back({SeenKind::credits, previous, end, {}, {}});
    } else {
      found.push_back(shown_screen(received, previous, hit.at, traffic));
    }
    // This moves past the Enter prompt as well, although a shown screen's own `end` lies before
    // it, so the prompt does not become part of the next screen.
    previous = end;
  }
  // Bytes behind the last ending, such as a screen cut off halfway, are not reported.
  return found;
}

std::vector<std::string> chooser_labels(std::string_view chooser) {
  std::vector<std::string> labels;
  std::size_t cursor = chooser.find(marks::chooser_title);
  if (cursor == std::string_view::npos) {
    return chooser.ends_with(marks::text_chooser_end) ? text_chooser_labels(chooser) : labels;
  }
  std::string letters = "ABCDEFGHIJKLMNOPQRSTX";
  for (char letter : letters) {
    std::string open = std::string("<>(") + letter + ") ";
    std::size_t start = chooser.find(open, cursor);
    if (start == std::string_view::npos) break;
    std::string close = std::string("<>") + letter;
    std::size_t stop = start + open.size();
    // A description may itself contain "<>" and the letter, so a match counts only when '|', CR or
    // the end of the text follows it.
    for (stop = chooser.find(close, stop); stop != std::string_view::npos;
         stop = chooser.find(close, stop + 1)) {
      std::size_t after = stop + close.size();
      if (after >= chooser.size() || chooser[after] == '|' || chooser[after] == '\r') break;
    }
    if (stop == std::string_view::npos) break;
    // Skips the leading "<>". For the X button with `start` at 900, `stop` is 926 and the label is
    // the 24 bytes "(X) Exit Back To The BBS".
    labels.emplace_back(chooser.substr(start + 2, stop - start - 2));
    // The next letter is searched for behind this button, so labels are found only in A to T, then
    // X order.
    cursor = stop + close.size();
  }
  return labels;
}

std::string screen_as_sent(std::string_view file_bytes) {
  // Without a Ctrl-Z, find() returns npos and substr() keeps the whole file.
  file_bytes = file_bytes.substr(0, file_bytes.find('\x1A'));
  std::string sent;
  std::string line;
  bool line_open = false;  // bytes (even dropped NULs) read since the last line end
  for (std::size_t i = 0; i < file_bytes.size(); ++i) {
    char byte = file_bytes[i];
    if (byte == '\r') {
      sent += line + "\r\n";
      line.clear();
      line_open = false;
      // Only an LF right behind a CR is swallowed; a lone LF stays in the line as an ordinary
      // byte.
      if (i + 1 < file_bytes.size() && file_bytes[i + 1] == '\n') ++i;
      continue;
    }
    line_open = true;
    if (byte != '\0') line += byte;
  }
  // A last line without CR still gets its CR LF: "AB\r\nC" becomes "AB\r\nC\r\n". A file that ends
  // in CR LF gains no extra line, and an empty one gives nothing.
  if (line_open) sent += line + "\r\n";
  return sent;
}

std::string_view kind_name(SeenKind kind) {
  for (const auto& [named, name] : kind_names)
    if (named == kind) return name;
  return "?";
}

}  // namespace tavolen::caller
