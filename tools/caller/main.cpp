// tavolen-caller: plays a RIPscrip terminal against the door over a pseudo-terminal and reports what it saw.
#include <signal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "caller_report.h"
#include "caller_script.h"
#include "caller_session.h"

namespace {

using namespace tavolen::caller;

// Exit statuses of the caller itself.
constexpr int status_ok = 0;
constexpr int status_failed = 1;  // a step failed, the door did not end, or ended with another status
// Also returned when the script does not parse, and when a std::exception reaches main().
constexpr int status_usage = 2;   // bad command line, or the door could not be started

// The script played when none is given: answer, look at the menu, quit.
constexpr std::string_view default_script = "answer;wait-menu;key Q;wait-closing;exit";

// Everything the command line sets.
struct Options {
  DoorLaunch launch;
  std::string script_text{default_script};
  PlayOptions play;
  // Limits only the first wait in finish_door; the wait after the hang-up has its own fixed 2000
  // ms.
  Millis exit_timeout{5000};
  std::string record_path;
  std::string timeline_path;
  std::string marks_path;
  // Filled by set_console from the text after the colon, in each mode except file, whose path goes
  // to launch.console_file instead. When it stays empty, run() writes no console file.
  std::string console_save_path;
  std::string pictures_path;
  std::string report_path;
  // Empty means that the door's exit status has no influence on the caller's own.
  std::optional<int> expect_status;
  bool verbose = false;
  bool quiet = false;
  bool help = false;
};

// A whole number of 0 or more, nothing for any other text.
std::optional<long> number(std::string_view text) {
  long value = 0;
  // from_chars skips no blanks and stops at the first character that does not fit, so the end
  // pointer must be compared as well: "12ms" yields 12 but stops at the "m" and is refused. Empty
  // text and values too large for a long come back as an error, and "-5" parses but fails the test
  // for a negative value.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Sets a duration option; the error text, empty on success.
std::string set_millis(Millis& target, std::string_view value) {
  std::optional<long> ms = number(value);
  if (!ms) return "needs a number of milliseconds";
  target = Millis(*ms);
  return "";
}

// Takes the script from the file at `path`.
std::string read_script_file(Options& options, std::string_view path) {
  std::ifstream in{std::string(path)};
  if (!in) return "cannot read " + std::string(path);
  // Replaces the text as a whole. --script writes the same field, so whichever of the two options
  // comes later on the command line wins.
  options.script_text.assign(std::istreambuf_iterator<char>(in), {});
  return "";
}

// Console modes by name; capture and terminal may be followed by ":PATH" to save the output there.
std::string set_console(Options& options, std::string_view value) {
  constexpr std::array<std::pair<std::string_view, ConsoleMode>, 5> modes{
      {{"inherit", ConsoleMode::inherit},
       {"null", ConsoleMode::null},
       {"file", ConsoleMode::file},
       {"capture", ConsoleMode::capture},
       {"terminal", ConsoleMode::terminal}}};
  // Only the first colon separates, so a path may contain more of them: "file:/tmp/a:b" gives the
  // name "file" and the path "/tmp/a:b". Without a colon, find returns npos and substr takes the
  // whole value as the name.
  std::string_view name = value.substr(0, value.find(':'));
  std::string path =
      value.find(':') == std::string_view::npos ? "" : std::string(value.substr(value.find(':') + 1));
  auto mode = std::find_if(modes.begin(), modes.end(), [&](const auto& m) { return m.first == name; });
  if (mode == modes.end()) return "must be inherit, null, file:PATH, capture[:PATH] or terminal[:PATH]";
  options.launch.console = mode->second;
  // Refuses both "file" and "file:", since each leaves the path empty. The other modes work
  // without a path.
  if (mode->second == ConsoleMode::file && path.empty()) return "file needs a path: file:PATH";
  // The file mode's path is part of the launch settings, as it is needed when the door starts; any
  // other path is kept for run(), which writes the collected output there after the door's end.
  if (mode->second == ConsoleMode::file)
    options.launch.console_file = path;
  else
    options.console_save_path = path;
  return "";
}

// The route of the line by name: device, stdio or fd:N.
std::string set_line(Options& options, std::string_view value) {
  DoorLaunch& launch = options.launch;
  if (value == "device" || value == "stdio") {
    launch.line = value == "device" ? LineRoute::device : LineRoute::stdio;
    return "";
  }
  // The prefix is tested first because substr(3) throws on a value shorter than three characters;
  // the conditional evaluates it only after "fd:" has matched. "fd:7" gives 7, while "fd:" leaves
  // empty text, which number() refuses.
  std::optional<long> fd = value.substr(0, 3) == "fd:" ? number(value.substr(3)) : std::nullopt;
  // Descriptors 0 to 2 are the standard streams, so a line of its own starts at 3. The upper bound
  // also keeps the cast to int below free of loss.
  if (!fd || *fd < 3 || *fd > 1023) return "must be device, stdio or fd:N with N from 3 to 1023";
  launch.line = LineRoute::descriptor;
  launch.line_fd = static_cast<int>(*fd);
  return "";
}

// Adds NAME=VALUE to the door's environment.
std::string set_env(Options& options, std::string_view value) {
  std::size_t equals = value.find('=');
  // The name must not be empty, but the value may be. The split is at the first "=", so "A=B=C"
  // sets A to "B=C" and "A=" sets A to empty text.
  if (equals == 0 || equals == std::string_view::npos) return "needs NAME=VALUE";
  options.launch.environment.emplace_back(std::string(value.substr(0, equals)),
                                          std::string(value.substr(equals + 1)));
  return "";
}

// What an option does with its value: the error text, empty on success.
using Apply = std::function<std::string(Options&, std::string_view)>;

// Stores the value in the text or path that `field` picks.
template <class Field>
Apply store(Field field) {
  // `field` receives the Options object at the time of the call, so the static option table holds
  // no pointer into a particular one. The selector lambdas need their `-> auto&`: without it they
  // would return a copy, and the assignment would change that copy instead of the option.
  return [field](Options& o, std::string_view v) {
    field(o) = std::string(v);
    return std::string();
  };
}

// Stores the value as milliseconds in the duration that `field` picks.
template <class Field>
Apply millis(Field field) {
  return [field](Options& o, std::string_view v) { return set_millis(field(o), v); };
}

// Sets the flag that `field` names.
Apply flag(bool Options::*field) {
  // The value is ignored; parse_command_line passes an empty one, because a flag's row has an
  // empty value_name.
  return [field](Options& o, std::string_view) {
    o.*field = true;
    return std::string();
  };
}

// Sets the exit status the door must end with.
std::string set_expected_status(Options& options, std::string_view value) {
  std::optional<long> n = number(value);
  // A POSIX exit status has eight bits, so a larger number could never match.
  if (!n || *n > 255) return "needs an exit status from 0 to 255";
  options.expect_status = static_cast<int>(*n);
  return "";
}

// One command-line option.
struct Option {
  std::string_view name;
  std::string_view value_name;  // empty: a flag
  Apply apply;
  std::string_view help;
};

// The one list of options, built on the first call and kept until the program ends.
// parse_command_line looks names up in it and print_help prints it in the same order, so a new
// option needs only a new row. A row's value_name does more than label the help: when it is not
// empty, the parser takes the next argument as the value.
const std::vector<Option>& option_table() {
  using O = Options;
  // The string views refer to literals, which outlive the table. A help text that runs over a line
  // break carries its own indent, because print_help pads only the first line.
  static const std::vector<Option> table{
      {"--script", "STEPS", store([](O & o) -> auto& { return o.script_text; }),
       "the steps to play, separated by ';' (default: answer;wait-menu;key Q;wait-closing;exit)"},
      {"--script-file", "FILE", read_script_file, "read the steps from FILE (';' or lines, '#' comments)"},
      {"--cwd", "DIR", store([](O & o) -> auto& { return o.launch.working_dir; }),
       "start the door in DIR (its working directory)"},
      {"--line", "ROUTE", set_line,
       "how the door reaches the line: device (default), stdio or fd:N, see below"},
      {"--port-variable", "NAME", store([](O & o) -> auto& { return o.launch.port_variable; }),
       "the variable that names the line for the door (default TAVOLEN_COM1)"},
      {"--env", "NAME=VALUE", set_env, "one more variable for the door's environment (repeatable)"},
      {"--console", "MODE", set_console,
       "the door's stdin, stdout and stderr: inherit (default), null, file:PATH, capture[:PATH]\n"
       "                          or terminal[:PATH], see below"},
      {"--pace", "MS", millis([](O & o) -> auto& { return o.play.pace; }),
       "pause MS before every key, send and hang-up, so that a person can follow"},
      {"--settle", "MS", millis([](O & o) -> auto& { return o.play.settle; }),
       "before every key and send, wait until the door has sent nothing for MS (default 100)"},
      {"--timeout", "MS", millis([](O & o) -> auto& { return o.play.timeout; }),
       "limit of every wait (default 5000)"},
      {"--exit-timeout", "MS", millis([](O & o) -> auto& { return o.exit_timeout; }),
       "after the script, wait this long for the door to end before hanging up (default 5000)"},
      {"--record", "FILE", store([](O & o) -> auto& { return o.record_path; }),
       "save every byte received to FILE (default: not saved)"},
      {"--timeline", "FILE", store([](O & o) -> auto& { return o.timeline_path; }),
       "save the traffic in both directions, with times, as text lines"},
      {"--marks", "FILE", store([](O & o) -> auto& { return o.marks_path; }),
       "save one line per send: the offset into the recorded stream then, and the bytes sent\n"
       "                          (tavolen-ripview --seen draws what the caller saw at each)"},
      {"--pictures", "DIR", store([](O & o) -> auto& { return o.pictures_path; }),
       "save each picture a caller without RIPscrip was shown in DIR, as NN-KEY.sixel, .kitty or .ans"},
      {"--report", "FILE", store([](O & o) -> auto& { return o.report_path; }),
       "write the report to FILE as well"},
      {"--expect-status", "N", set_expected_status, "fail unless the door ends with exit status N"},
      {"--verbose", "", flag(&O::verbose), "tell each step on standard error as it starts"},
      {"--quiet", "", flag(&O::quiet), "print no report"},
      {"--help", "", flag(&O::help), "show this text"},
  };
  return table;
}

void print_help(std::ostream& out) {
  out << "Usage: tavolen-caller [OPTIONS] -- DOOR [ARGUMENTS...]\n\n"
         "Plays a RIPscrip 1.54 terminal against the door: opens a pseudo-terminal, starts DOOR with the\n"
         "terminal's slave side in TAVOLEN_COM1, plays the script, and reports the screens received, the\n"
         "bytes sent and received and the door's exit status (and saves the byte stream with --record).\n\n"
         "Options:\n";
  for (const Option& option : option_table()) {
    std::string head(option.name);
    if (!option.value_name.empty()) head.append(" ").append(option.value_name);
    // Pads the name column to 24 characters but keeps at least one blank before the help:
    // "--port-variable NAME" has 20 and grows to 24, while a head of 30 would become 31. The
    // template argument is spelled out because size() and the literal 24 have different types.
    head.resize(std::max<std::size_t>(head.size() + 1, 24), ' ');
    out << "  " << head << option.help << '\n';
  }
  out << "\nLine routes: device gives the door the terminal's slave side by its path in TAVOLEN_COM1, raw,\n"
         "as a serial port. stdio makes it the door's standard input and output and its controlling\n"
         "terminal, cooked, as a BBS host with standard I/O doors does (TAVOLEN_COM1=stdio); fd:N hands it\n"
         "over as descriptor N in the same way (TAVOLEN_COM1=fd:N). With stdio and fd:N the console is the\n"
         "door's standard error, named in TAVOLEN_CONSOLE=/dev/stderr unless TAVOLEN_CONSOLE is set.\n";
  out << "\nConsole modes: inherit shows the sysop console live in this terminal; null drops it; file:PATH\n"
         "appends it to PATH; capture reads it through a pipe; terminal gives the door an 80x25\n"
         "pseudo-terminal, on which the sysop step presses F1 to F4. With :PATH, capture and terminal\n"
         "save what they read there.\n";
  out << "\nSteps:\n" << script_help();
  out << "\nText escapes: \\r \\n \\e (ESC) \\f \\t \\s (blank) \\0 \\; \\\\ \\xHH\n"
         "\nExit status: 0 when every step succeeded and the door ended as expected, 1 when not,\n"
         "2 for a bad command line or a door that could not be started.\n"
         "\nExample:\n"
         "  tavolen-caller --cwd /srv/tavolen --pace 1000 \\\n"
         "      --script 'answer;wait-menu;key S;wait-chooser;view A;key X;wait-menu;key Q;exit 0' \\\n"
         "      -- /opt/tavolen/bin/tavolen TAVOLEN.CFG\n";
}

// Reads the command line; the error text, empty on success.
std::string parse_command_line(int argc, char** argv, Options& options) {
  int i = 1;
  // Options end at the first "--" that is not itself taken as a value. A door command written
  // without it is therefore looked up as an option and refused.
  for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    std::string_view arg = argv[i];
    const auto& table = option_table();
    auto option = std::find_if(table.begin(), table.end(), [&](const Option& o) { return o.name == arg; });
    if (option == table.end()) return "unknown option " + std::string(arg);
    std::string_view value;
    if (!option->value_name.empty()) {
      // Takes the next argument as it stands, even when it begins with dashes.
      if (++i >= argc) return std::string(arg) + " needs " + std::string(option->value_name);
      value = argv[i];
    }
    // Values are applied in the order given, so a repeated single-value option keeps the last one,
    // while --env adds to its list. The first error ends the parsing, and options before it have
    // already been applied.
    if (std::string error = option->apply(options, value); !error.empty())
      return std::string(arg) + ": " + error;
  }
  // The increment steps over "--", and the rest goes to the door untouched, even if it looks like
  // an option. When "--" is absent, i already equals argc, the loop body does not run, and argv
  // stays empty.
  for (++i; i < argc; ++i) options.launch.argv.emplace_back(argv[i]);
  if (options.launch.argv.empty() && !options.help) return "no door given after --";
  return "";
}

// How the door's end went after the script.
struct Ending {
  std::string note;  // added to the outcome line
  // Stays true when the door ended only after the hang-up; such a run can still succeed, and only
  // the note tells of it.
  bool orderly;      // false when the door had to be terminated
};

// After the script: gives the door time to end, then hangs up, then ends it.
Ending finish_door(CallerSession& session, Millis exit_timeout) {
  // Three stages, each harsher than the last: a wait for the door to end by itself, a hang-up with
  // a shorter wait, and termination. With the default limits, a door that ignores the first two is
  // terminated after about 7 seconds.
  if (session.wait_exit(exit_timeout)) return {"", true};
  session.hang_up();
  if (session.wait_exit(Millis(2000))) return {"; the door had not ended, so the caller hung up", true};
  session.terminate();
  return {"; the door did not end, not even after hang-up, and was terminated", false};
}

// Parses the script before starting the door, so a misspelt step starts no process. Once the door
// runs, a failed step does not cut the work short: the door is still brought to its end, the
// recordings are saved and the report is written, and only then is the exit status decided.
int run(const Options& options) {
  ParsedScript script = parse_script(options.script_text);
  if (!script.error.empty()) {
    std::cerr << "tavolen-caller: " << script.error << '\n';
    return status_usage;
  }
  CallerSession session;
  try {
    session.start(options.launch);
  } catch (const std::system_error& error) {
    std::cerr << "tavolen-caller: " << error.what() << '\n';
    return status_usage;
  }
  // A copy, because the options are const and the narration stream is chosen here.
  PlayOptions play = options.play;
  if (options.verbose) play.narrate = &std::cerr;
  PlayResult result = play_script(session, script.steps, play);
  std::string outcome =
      result.ok() ? "every step done (" + std::to_string(result.steps_done) + ")" : result.failure;
  // Must come before the exit status is read and the recordings are saved, so that they cover the
  // door's last output too.
  Ending ending = finish_door(session, options.exit_timeout);
  outcome += ending.note;
  // The status is dereferenced without a test, which relies on finish_door having returned first.
  // It is not read at all when no status was expected.
  bool as_expected = !options.expect_status || session.exit_status()->is(*options.expect_status);
  if (!as_expected) outcome += "; expected exit status " + std::to_string(*options.expect_status);

  // Filled by position, so the order here must follow the members of ReportOptions.
  ReportOptions report{
      options.launch.working_dir.empty() ? std::filesystem::current_path() : options.launch.working_dir,
      outcome, options.record_path, options.timeline_path, options.console_save_path, options.pictures_path};
  // The saves come before session_report, because a failed one is noted in the path that the
  // report receives. Such a failure does not change the caller's exit status.
  if (!report.pictures_path.empty() && !save_pictures(session, report.pictures_path))
    report.pictures_path += " (COULD NOT BE WRITTEN)";
  if (!report.record_path.empty() && !session.save_received(report.record_path))
    report.record_path += " (COULD NOT BE WRITTEN)";
  if (!report.timeline_path.empty() && !session.save_timeline(report.timeline_path))
    report.timeline_path += " (COULD NOT BE WRITTEN)";
  // The marks path is not part of ReportOptions, so a failure is told on standard error instead.
  if (!options.marks_path.empty() && !session.save_marks(options.marks_path)) {
    std::cerr << "tavolen-caller: cannot write " << options.marks_path << '\n';
  }
  if (!report.console_path.empty()) {
    std::ofstream(report.console_path, std::ios::binary) << session.console_output();
  }
  std::string text = session_report(session, report);
  // Written even with --quiet, which silences only standard output.
  if (!options.report_path.empty()) std::ofstream(options.report_path) << text;
  if (!options.quiet) std::cout << text << std::flush;
  return result.ok() && ending.orderly && as_expected ? status_ok : status_failed;
}

}  // namespace

// SIGPIPE is ignored before anything else, so that writing to a pipe whose reader has gone returns
// an error instead of killing the caller before it can report.
int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  Options options;
  // Errors are handled before --help, so an unknown option beside --help still ends with status 2.
  if (std::string error = parse_command_line(argc, argv, options); !error.empty()) {
    std::cerr << "tavolen-caller: " << error << "\nTry tavolen-caller --help\n";
    return status_usage;
  }
  if (options.help) {
    print_help(std::cout);
    return status_ok;
  }
  try {
    return run(options);
  } catch (const std::exception& error) {
    std::cerr << "tavolen-caller: " << error.what() << '\n';
    return status_usage;
  }
}
