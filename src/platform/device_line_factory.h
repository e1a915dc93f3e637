// Which line COM1 to COM4 stand for on this machine.
#pragma once

#include <optional>
#include <string>

#include "platform/line.h"

namespace tavolen {

// Where a COM port leads, as the environment says (TAVOLEN_COMn) or by default /dev/ttyS0 to ttyS3.
struct LineTarget {
  enum class Kind { device, stdio, descriptor } kind = Kind::device;
  std::string device;  // for a device
  int fd = -1;         // for a descriptor
  bool operator==(const LineTarget&) const = default;
};

// The target of a TAVOLEN_COMn value: "stdio", "fd:N" (N decimal digits), anything else a device path.
// Nothing for an empty value or an "fd:" without a number.
std::optional<LineTarget> parse_line_target(const std::string& value);
// What the sysop is told the port is: the device, "standard input and output" or "descriptor N".
std::string describe(const LineTarget& target);

// Opens COMn at the target named by TAVOLEN_COMn, else at /dev/ttyS(n-1).
class DeviceLineFactory : public LineFactory {
 public:
  // Null, with `where` and `reason` (the system's words), when the port cannot be opened.
  std::unique_ptr<Line> open(int port, bool rts_cts, std::string& where, std::string& reason) override;
  // True when some COM port of 1 to 4 is mapped to the door's standard input and output.
  static bool caller_on_stdio();
  // The target COM`port` maps to, from the environment; nothing for a value that cannot be read.
  static std::optional<LineTarget> target_of(int port);
};

}  // namespace tavolen
