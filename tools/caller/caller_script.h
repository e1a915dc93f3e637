// Scripts for the simulated caller: steps such as "answer", "wait-menu", "key S" or "view A", parsed from
// text and played on a CallerSession.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "caller_session.h"

namespace tavolen::caller {

// What one step does.
enum class StepKind {
  answer,       // wait for the RIPscrip query, then answer it (`bytes`, `split_at` > 0: in two bursts)
  plain,        // wait for the RIPscrip query and leave it unanswered, then answer the device attributes
                // query with `bytes` (nothing when empty)
  wait,         // wait for `bytes` at or after the search mark
  send,         // send `bytes` (paced)
  view,         // send the chooser letter `bytes`, wait for the Enter prompt, press CR, wait for the chooser
  pause,        // keep receiving for `millis`
  quiet,        // fail when anything arrives within `millis`
  hang_up,      // drop the line (paced)
  exit,         // wait for the door to end; with `number` >= 0 fail unless it ends with that status
  sysop,        // send `bytes` to the sysop console (a function key)
  set_timeout,  // `millis` becomes the limit of every later wait
};

// One parsed step.
struct Step {
  StepKind kind;
  std::string source;        // the step as written, for messages
  std::string bytes;         // answer, wait, send, view, sysop
  std::size_t split_at = 0;  // answer: bytes before the pause between the two bursts (0: one burst)
  long millis = 0;           // pause, quiet, set_timeout
  int number = -1;           // exit: the expected status, -1 for any
};

// A script, or the reason it could not be read.
struct ParsedScript {
  std::vector<Step> steps;
  std::string error;  // empty when the script is good
};

// Reads steps separated by ';' or line ends; blank steps and lines starting with '#' are skipped.
ParsedScript parse_script(std::string_view text);
// The script language, for --help.
std::string_view script_help();

// How a script is played.
struct PlayOptions {
  Millis timeout{5000};    // limit of every wait until a "timeout" step changes it
  Millis pace{0};          // pause before every key, send and hang-up, so that a person can follow
  Millis settle{100};      // before every key and send, wait until the line has been silent this long
  Millis answer_gap{200};  // pause between the two bursts of a split answer
  std::ostream* narrate = nullptr;  // where each step is told as it starts, if anywhere
};

// How far a script got.
struct PlayResult {
  std::size_t steps_done = 0;  // steps that succeeded, in order
  std::string failure;         // empty when every step succeeded; else what went wrong and where
  bool ok() const { return failure.empty(); }
};

// Plays the steps in order, stopping at the first that fails.
PlayResult play_script(CallerSession& session, const std::vector<Step>& steps, const PlayOptions& options);

}  // namespace tavolen::caller
