// Parsing and playing the simulated caller's scripts.
#include "caller_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iomanip>

#include "door_stream.h"

namespace tavolen::caller {
namespace {

// The kind of argument a step takes.
enum class Arg { none, answer_style, attributes_style, text, key, millis, status, function_key };

// One step name of the language.
struct Syntax {
  // Compared as a whole with the text before a step's first space, so "wait" and "wait-menu" stay
  // apart whatever their order in the table.
  std::string_view name;
  StepKind kind;
  Arg arg;
  std::string_view bytes;  // what a wait-... step waits for
  // Two spaces part the argument from the description, and script_help() cuts at the first such
  // gap. The help of a step without an argument must therefore hold no double space.
  std::string_view help;
};

// Every step of the language, with its --help line ("ARGUMENT  what it does").
constexpr std::array<Syntax, 25> syntax{{
    {"answer", StepKind::answer, Arg::answer_style, {}, "[split|lower|crlf]  wait for the query, answer it"},
    {"plain", StepKind::plain, Arg::attributes_style, {},
     "[TERMINAL]  no RIPscrip answer; answer ESC [ c as vt340, xterm, foot, syncterm, vt100 or none"},
    {"wait-text-menu", StepKind::wait, Arg::none, marks::text_menu_end, "wait for the end of the text main menu"},
    {"wait-text-chooser", StepKind::wait, Arg::none, marks::text_chooser_end, "wait for the end of the text chooser"},
    {"wait-text-enter", StepKind::wait, Arg::none, marks::text_enter_prompt, "wait for the text Enter prompt"},
    {"wait-text-credits", StepKind::wait, Arg::none, marks::text_credits_end, "wait for the end of the text credits"},
    {"wait-text-closing", StepKind::wait, Arg::none, marks::text_closing_lines,
     "wait for the closing lines of a text session"},
    {"wait-query", StepKind::wait, Arg::none, marks::rip_query, "wait for the RIPscrip query"},
    {"wait-menu", StepKind::wait, Arg::none, marks::menu_end, "wait for the end of the main menu"},
    {"wait-chooser", StepKind::wait, Arg::none, marks::chooser_end, "wait for the end of the screen chooser"},
    {"wait-enter", StepKind::wait, Arg::none, marks::enter_prompt, "wait for the Enter prompt"},
    {"wait-credits", StepKind::wait, Arg::none, marks::credits_title, "wait for the credits screen's title"},
    {"wait-closing", StepKind::wait, Arg::none, marks::closing_lines, "wait for the closing lines"},
    {"wait-refusal", StepKind::wait, Arg::none, marks::refusal, "wait for the no-RIPscrip refusal"},
    {"wait-error", StepKind::wait, Arg::none, marks::error_notice, "wait for the error notice"},
    {"wait", StepKind::wait, Arg::text, {}, "TEXT  wait for TEXT"},
    {"key", StepKind::send, Arg::key, {}, "K  press K: a character, CR, LF, ESC, SPACE, TAB, BS or \\xHH"},
    {"send", StepKind::send, Arg::text, {}, "TEXT  send TEXT"},
    {"view", StepKind::view, Arg::key, {},
     "L  pick letter L, answer its Enter prompt, wait for the chooser (RIPscrip or text)"},
    {"pause", StepKind::pause, Arg::millis, {}, "MS  keep receiving for MS milliseconds"},
    {"quiet", StepKind::quiet, Arg::millis, {}, "MS  fail if anything arrives within MS milliseconds"},
    {"hangup", StepKind::hang_up, Arg::none, {}, "drop the line (the door sees its carrier go)"},
    {"exit", StepKind::exit, Arg::status, {}, "[N]  wait for the door to end (with exit status N)"},
    {"sysop", StepKind::sysop, Arg::function_key, {}, "F1..F4  press a sysop key (needs --console terminal)"},
    {"timeout", StepKind::set_timeout, Arg::millis, {}, "MS  limit every later wait to MS milliseconds"},
}};

// The answers a caller can give: a RIPscrip 1.54 terminal, and variants that the door must refuse or join.
struct AnswerStyle {
  std::string_view name;
  std::string_view bytes;
  // Must not exceed the length of `bytes`, because Player::play() cuts there with substr(), which
  // throws beyond the end. With 4, the first burst is the first four bytes and the second is the
  // rest.
  std::size_t split_at;
};

// "answer" alone, then its variants by name.
constexpr std::array<AnswerStyle, 4> answer_styles{{
    {"", marks::rip_answer, 0},
    {"split", marks::rip_answer, 4},
    {"lower", "ripscrip015400", 0},
    {"crlf", "\r\nRIPSCRIP015400", 0},
}};

// Keys that "key" and "view" take by name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> key_names{{
    {"CR", "\r"},
    {"ENTER", "\r"},
    {"LF", "\n"},
    {"ESC", "\033"},
    {"SPACE", " "},
    {"TAB", "\t"},
    {"BS", "\b"},
    {"NUL", std::string_view("\0", 1)},
}};

// The codes an xterm sends for F1 to F4 (the console terminal's TERM is xterm).
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> function_keys{{
    {"F1", "\033OP"},
    {"F2", "\033OQ"},
    {"F3", "\033OR"},
    {"F4", "\033OS"},
}};

// Looks through a table of pairs by `first`. An unknown name gives table.end(), which callers
// compare with before reading `second`.
template <class Table>
auto find_named(const Table& table, std::string_view name) {
  return std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.first == name; });
}

// Works on the step as written, before escapes are decoded. A text that must begin or end with a
// space therefore writes it as \s: "send A\s" keeps its blank, a bare trailing one is lost.
std::string_view trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits at ';' and line ends that are not escaped.
std::vector<std::string_view> split_steps(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The escaped character is stepped over but both characters stay in the part, for
    // unescape_bytes() to decode later. So "send a\;b;key S" gives "send a\;b" and "key S".
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == ';' || text[i] == '\n') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // The text after the last separator is a part too, even when empty; parse_script() skips empty
  // parts.
  parts.push_back(text.substr(std::min(start, text.size())));
  return parts;
}

// Takes the whole text or nothing: "12ms" stops before the end, an empty text and a number too
// large for long set `error`, and "-5" is refused as negative. A result is thus zero or more,
// which leaves -1 free to mean "any status".
std::optional<long> parse_number(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::optional<std::string> parse_key(std::string_view text) {
  // Names go first, since "CR" read as plain characters would be two bytes and be refused below.
  if (auto named = find_named(key_names, text); named != key_names.end()) return std::string(named->second);
  std::optional<std::string> bytes = unescape_bytes(text);
  // A key is exactly one byte after decoding: "S" and "\x41" pass, "AB" and an empty argument do
  // not.
  if (!bytes || bytes->size() != 1) return std::nullopt;
  return bytes;
}

// Fills `step` from its argument; the error text, empty on success.
std::string parse_argument(const Syntax& form, std::string_view arg, Step& step) {
  switch (form.arg) {
    case Arg::none:
      step.bytes = form.bytes;
      return arg.empty() ? "" : "takes no argument";
    case Arg::answer_style: {
      // An empty argument matches the entry with the empty name, so "answer" alone needs no case
      // of its own.
      auto style = std::find_if(answer_styles.begin(), answer_styles.end(),
                                [&](const auto& s) { return s.name == arg; });
      if (style == answer_styles.end()) return "answer style must be split, lower or crlf";
      step.bytes = style->bytes;
      step.split_at = style->split_at;
      return "";
    }
    case Arg::attributes_style: {
      std::string_view name = arg.empty() ? "none" : arg;
      for (const AttributesAnswer& answer : attributes_answers) {
        if (answer.name != name) continue;
        step.bytes = answer.bytes;
        return "";
      }
      return "terminal must be vt340, xterm, foot, syncterm, vt100, none, kitty or vt340-small";
    }
    case Arg::text: {
      std::optional<std::string> bytes = unescape_bytes(arg);
      if (!bytes || bytes->empty()) return "needs a text (escapes: \\r \\n \\e \\f \\t \\s \\; \\\\ \\xHH)";
      step.bytes = *bytes;
      return "";
    }
    case Arg::key: {
      std::optional<std::string> key = parse_key(arg);
      if (!key) return "needs one key";
      step.bytes = *key;
      return "";
    }
    case Arg::millis: {
      std::optional<long> ms = parse_number(arg);
      if (!ms) return "needs a number of milliseconds";
      step.millis = *ms;
      return "";
    }
    case Arg::status: {
      // "exit" without a number stores -1, and play() then accepts whatever way the door ended. A
      // written number is kept to 255, the largest status a process can hand to its parent.
      std::optional<long> status = arg.empty() ? std::optional<long>(-1) : parse_number(arg);
      if (!status || *status > 255) return "takes an exit status from 0 to 255";
      step.number = static_cast<int>(*status);
      return "";
    }
    case Arg::function_key: {
      auto key = find_named(function_keys, arg);
      if (key == function_keys.end()) return "needs F1, F2, F3 or F4";
      step.bytes = key->second;
      return "";
    }
  }
  // Reached only for an Arg value without a case above, as each of the cases returns.
  return "cannot be read";
}

// Plays steps with the running options (a "timeout" step changes them).
class Player {
 public:
  // The options are copied, so a "timeout" step changes the limit for the rest of this player's
  // steps and leaves the caller's PlayOptions as they were. The session is only referred to and
  // must outlive the player.
  Player(CallerSession& session, const PlayOptions& options) : session_(session), options_(options) {}
  // The failure text, empty on success.
  std::string play(const Step& step);

 private:
  // `what` names the awaited thing in the failure text and has no part in the search.
  std::string wait(std::string_view bytes, std::string_view what);
  std::string send(std::string_view bytes);
  // Picks a chooser letter: the Enter prompt behind a screen is answered with CR, and either way the
  // step ends with the chooser shown again (a letter without a screen file brings it back at once).
  std::string view(std::string_view letter);
  // Gives a person time to follow, then lets the door finish what it sends and get ready to read.
  void pace() {
    if (options_.pace.count() > 0) session_.pump_for(options_.pace);
    // The result is ignored on purpose of the flow: a door that keeps sending delays the key by up
    // to the timeout, and the step still goes on.
    session_.settle(options_.settle, options_.timeout);
  }

  CallerSession& session_;
  PlayOptions options_;
};

std::string Player::wait(std::string_view bytes, std::string_view what) {
  if (session_.wait_for(bytes, options_.timeout)) return "";
  // What came after the last match is the part that was searched in vain, so the message quotes
  // its end. Of 200 such bytes, substr(140) keeps the last 60.
  std::string_view after = std::string_view(session_.received()).substr(session_.mark());
  std::string last = escape_bytes(after.substr(after.size() > 60 ? after.size() - 60 : 0));
  // A wait also ends early once the door has exited and its output is drained, so the message must
  // tell that from a timeout.
  std::string why = session_.exit_status()
                        ? "the door ended (" + session_.exit_status()->text() + ")"
                        : "nothing within " + std::to_string(options_.timeout.count()) + " ms";
  return "no " + std::string(what) + ": " + why + "; last bytes: \"" + last + "\"";
}

// Uses the session's default time limit for sending; the "timeout" step does not change it.
std::string Player::send(std::string_view bytes) {
  return session_.send(bytes) ? "" : "could not send \"" + escape_bytes(bytes) + "\"";
}

// The same step serves RIPscrip and text sessions: whichever prompt turns up first tells which
// kind this is and whether a screen was opened.
std::string Player::view(std::string_view letter) {
  pace();
  if (std::string failed = send(letter); !failed.empty()) return failed;
  // The order of this list matters below: even places are Enter prompts, odd places are choosers,
  // and each prompt stands just before the chooser of its own kind.
  std::optional<std::size_t> which = session_.wait_for_any(
      {marks::enter_prompt, marks::chooser_end, marks::text_enter_prompt, marks::text_chooser_end},
      options_.timeout);
  if (!which) return wait(marks::enter_prompt, "Enter prompt or chooser");
  // Places 1 and 3 are choosers: the letter opened no screen, so there is no prompt to answer and
  // a CR would go to the chooser.
  if (*which % 2 == 1) return "";
  pace();
  if (std::string failed = send("\r"); !failed.empty()) return failed;
  // Only 0 and 2 are left here, so anything but 0 is the text prompt.
  std::string_view chooser = *which == 0 ? marks::chooser_end : marks::text_chooser_end;
  return wait(chooser, "chooser");
}

// Carries out one step and turns the session's results into a failure text. Steps that act as a
// person at the keyboard or hang up call pace() first; the answers to the door's queries go out at
// once.
std::string Player::play(const Step& step) {
  switch (step.kind) {
    case StepKind::answer: {
      if (std::string failed = wait(marks::rip_query, "RIPscrip query"); !failed.empty()) return failed;
      if (step.split_at == 0) return send(step.bytes);
      if (std::string failed = send(step.bytes.substr(0, step.split_at)); !failed.empty()) return failed;
      // Reception goes on during the gap, and the first burst has already left the queue, so the
      // two parts are written separately.
      session_.pump_for(options_.answer_gap);
      return send(step.bytes.substr(step.split_at));
    }
    case StepKind::plain: {
      if (std::string failed = wait(marks::rip_query, "RIPscrip query"); !failed.empty()) return failed;
      // This search starts behind the RIPscrip query just found, so the attributes query has to
      // come after it in the stream.
      if (std::string failed = wait(marks::attributes_query, "device attributes query"); !failed.empty())
        return failed;
      return step.bytes.empty() ? "" : send(step.bytes);
    }
    case StepKind::wait:
      return wait(step.bytes, '"' + escape_bytes(step.bytes) + '"');
    case StepKind::send:
      pace();
      return send(step.bytes);
    case StepKind::view:
      return view(step.bytes);
    case StepKind::pause:
      session_.pump_for(Millis(step.millis));
      return "";
    case StepKind::quiet:
      return session_.quiet_for(Millis(step.millis)) ? "" : "the door sent something";
    case StepKind::hang_up:
      pace();
      session_.hang_up();
      return "";
    case StepKind::exit: {
      // Does not drop the line itself; a script that wants the door to end by carrier loss puts
      // "hangup" before "exit".
      std::optional<ExitStatus> status = session_.wait_exit(options_.timeout);
      if (!status) return "the door did not end within " + std::to_string(options_.timeout.count()) + " ms";
      if (step.number >= 0 && !status->is(step.number))
        return "the door ended with " + status->text() + ", not " + std::to_string(step.number);
      return "";
    }
    case StepKind::sysop:
      pace();
      return session_.send_console(step.bytes) ? ""
                                               : "no console terminal to press keys on (--console terminal)";
    case StepKind::set_timeout:
      // Reaches the waits, "view", "exit" and the settling in pace(), which all read
      // options_.timeout when they run.
      options_.timeout = Millis(step.millis);
      return "";
  }
  return "unknown step";
}

}  // namespace

// Stops at the first bad step. The steps read before it stay in the result, so callers have to
// look at `error` before playing them.
ParsedScript parse_script(std::string_view text) {
  ParsedScript script;
  for (std::string_view part : split_steps(text)) {
    std::string_view source = trim(part);
    if (source.empty() || source.front() == '#') continue;
    std::size_t blank = source.find(' ');
    std::string_view name = source.substr(0, blank);
    // Without a space `blank` is npos. The name is then the whole source, but substr(npos) would
    // throw, hence the separate empty argument.
    std::string_view arg = blank == std::string_view::npos ? std::string_view() : trim(source.substr(blank));
    auto form = std::find_if(syntax.begin(), syntax.end(), [&](const Syntax& s) { return s.name == name; });
    if (form == syntax.end()) {
      script.error = "unknown step \"" + std::string(source) + "\"";
      return script;
    }
    // The values follow the member order of Step: kind, source, bytes, split_at, millis, number. A
    // change of that order must be repeated here.
    Step step{form->kind, std::string(source), {}, 0, 0, -1};
    if (std::string error = parse_argument(*form, arg, step); !error.empty()) {
      script.error = "step \"" + std::string(source) + "\": " + error;
      return script;
    }
    script.steps.push_back(std::move(step));
  }
  return script;
}

std::string_view script_help() {
  // Built on the first call and kept, so the returned view stays valid.
  static const std::string text = [] {
    std::string help;
    for (const Syntax& form : syntax) {
      std::string_view usage = form.help;
      std::size_t gap = usage.find("  ");
      std::string head = std::string(form.name);
      if (gap != std::string_view::npos) head.append(" ").append(usage.substr(0, gap));
      std::string_view what = gap == std::string_view::npos ? usage : usage.substr(gap + 2);
      // For "pause" the head is "pause MS", 8 characters, padded to 28 so that the descriptions
      // line up. A head of 28 or more still gets one space before its description.
      head.resize(std::max<std::size_t>(head.size() + 1, 28), ' ');
      help += "  " + head + std::string(what) + "\n";
    }
    return help;
  }();
  return text;
}

PlayResult play_script(CallerSession& session, const std::vector<Step>& steps, const PlayOptions& options) {
  Player player(session, options);
  PlayResult result;
  for (const Step& step : steps) {
    if (options.narrate) {
      // Counted from the moment the door was started, the same zero that save_timeline() uses, so
      // both can be read side by side.
      double at = std::chrono::duration<double>(Clock::now() - session.started_at()).count();
      *options.narrate << "caller [" << std::fixed << std::setprecision(3) << at << " s] " << step.source
                       << std::endl;
    }
    if (std::string failed = player.play(step); !failed.empty()) {
      // Steps are numbered from 1 for people: after two successes the failing step is "step 3".
      result.failure = "step " + std::to_string(result.steps_done + 1) + " (" + step.source + "): " + failed;
      return result;
    }
    ++result.steps_done;
  }
  return result;
}

}  // namespace tavolen::caller
