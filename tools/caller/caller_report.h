// The simulated caller's closing report: the screens received, the traffic, the door's end, and where the
// byte stream was saved.
#pragma once

#include <filesystem>
#include <string>

#include "caller_session.h"

namespace tavolen::caller {

// What the report says besides what the session holds.
struct ReportOptions {
  std::filesystem::path door_dir;  // the door's working directory, to name shown screens; empty: don't
  std::string outcome;             // how the script went, one line
  std::string record_path;         // where the whole byte stream was saved
  std::string timeline_path;       // where the timed traffic log was saved, if anywhere
  std::string console_path;        // where the captured console was saved, if anywhere
};

// The report as text lines.
std::string session_report(const CallerSession& session, const ReportOptions& options);

}  // namespace tavolen::caller
