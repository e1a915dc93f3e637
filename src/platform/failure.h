// Run-time failures: the numbered failures that abandon the current step and reach the error trap.
#pragma once

#include <string>

namespace tavolen {

// The failure numbers the door tells apart, in the numbering of the DOS run-time it was first built on.
namespace failure {
constexpr int overflow = 6;
constexpr int out_of_memory = 7;
constexpr int internal = 51;
constexpr int bad_file_number = 52;
constexpr int file_not_found = 53;
constexpr int device_io = 57;
constexpr int disk_full = 61;
constexpr int input_past_end = 62;
constexpr int bad_file_name = 64;
constexpr int device_unavailable = 68;
constexpr int permission_denied = 70;
constexpr int disk_not_ready = 71;
constexpr int path_file_access = 75;
constexpr int path_not_found = 76;
}  // namespace failure

// Thrown by any step that cannot go on; the top level hands `number` to the error trap.
struct RuntimeFailure {
  int number;
  std::string detail;      // what the system said, for the sysop; never shown to the caller
  std::string looked_for;  // what failed as the door looked for it on Linux: a path or a device
};

// Abandons the current step with failure `number`.
[[noreturn]] void raise_failure(int number, std::string detail = {}, std::string looked_for = {});

// The failure number for a system error code met while using a file.
int failure_for_errno(int error_number);

}  // namespace tavolen
