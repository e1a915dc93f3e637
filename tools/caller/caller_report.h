// The simulated caller's closing report: the screens received, the traffic, the door's end, and where the
// byte stream was saved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "caller_session.h"

namespace tavolen::caller {

// What the report says besides what the session holds.
struct ReportOptions {
  std::filesystem::path door_dir;  // the door's working directory, to name shown screens; empty: don't
  std::string outcome;             // how the script went, one line
  std::string record_path;         // where the whole byte stream was saved
  std::string timeline_path;       // where the timed traffic log was saved, if anywhere
  std::string console_path;        // where the captured console was saved, if anywhere
  std::string pictures_path;       // the folder the pictures were saved in, if anywhere
};

// Saves each picture of the session (what a caller without RIPscrip was shown for a screen) in `dir`
// as NN-KEY.sixel or NN-KEY.ans, NN counting from 01 in the order received; the paths written, or
// nothing when one could not be written.
std::optional<std::vector<std::filesystem::path>> save_pictures(const CallerSession& session,
                                                                const std::filesystem::path& dir);

// The report as text lines.
std::string session_report(const CallerSession& session, const ReportOptions& options);

}  // namespace tavolen::caller
