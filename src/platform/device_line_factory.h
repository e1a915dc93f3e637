// Which line COM1 to COM4 stand for on this machine.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/line.h"

namespace tavolen {

// Where a COM port leads, as the environment says (TAVOLEN_COMn) or by default /dev/ttyS0 to ttyS3.
struct LineTarget {
  enum class Kind { device, stdio, descriptor, telnet, telnet_stdio } kind = Kind::device;
  std::string device;  // for a device
  int fd = -1;         // for a descriptor or a telnet connection on one; -1 for telnet_stdio
  bool operator==(const LineTarget&) const = default;
};

// The target of a TAVOLEN_COMn value: "stdio", "fd:N", "telnet:N" (N decimal digits), "telnet:stdio"
// (a telnet connection on standard input and output), or a device's full path. Nothing for anything
// else: an empty value, an "fd:" or "telnet:" without a number, a name not starting with "/" (a typo
// such as "stdio-typo" is a bad setting, not a device to look for).
std::optional<LineTarget> parse_line_target(const std::string& value);
// What the sysop is told the port is: the device, "standard input and output", "descriptor N",
// "telnet on descriptor N" or "telnet on standard input and output".
std::string describe(const LineTarget& target);

// The bytes of consecutive sends that go out in one write on every line.
constexpr std::size_t line_gather_bytes = 32768;
// Seconds a line may take no byte before it counts as lost, unless TAVOLEN_STALL_SECONDS says otherwise.
constexpr double default_stall_seconds = 60;

// The line options the environment sets: TAVOLEN_LINE_ENDS ("crlf", the default, or "lf") and
// TAVOLEN_STALL_SECONDS (whole seconds, 0 for never). Nothing, with `where` and `reason` set, for a
// value that cannot be read.
std::optional<LineOptions> line_options_from_environment(std::string& where, std::string& reason);
// The same from the values `lookup` gives (empty for a variable that is not set).
std::optional<LineOptions> line_options_from(const std::function<std::string(const char*)>& lookup,
                                             std::string& where, std::string& reason);

// Opens COMn at the target named by TAVOLEN_COMn, else at /dev/ttyS(n-1).
class DeviceLineFactory : public LineFactory {
 public:
  // Null, with `where`, `reason` (the system's words) and `error_number`, when the port cannot be opened.
  std::unique_ptr<Line> open(int port, bool rts_cts, std::string& where, std::string& reason,
                             int& error_number) override;
  // A device must exist, be a character device and allow reading and writing; a descriptor must be
  // open; standard input and output always do. Nothing is opened: on Linux opening a serial port
  // raises DTR and RTS, and its last close may drop DTR and hang up a caller.
  bool can_open(int port, std::string& where, std::string& reason) override;
  // True when some COM port of 1 to 4 is mapped to the door's standard input and output, with or
  // without telnet.
  static bool caller_on_stdio();
  // The target COM`port` maps to, from the environment; nothing for a value that cannot be read.
  static std::optional<LineTarget> target_of(int port);
};

}  // namespace tavolen
