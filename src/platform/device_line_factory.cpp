#include "platform/device_line_factory.h"

#include <cstdlib>

#include "platform/stream_line.h"

namespace tavolen {

namespace {

// The number in `digits`, or -1 when it is empty, holds a non-digit or is too large.
int descriptor_number(const std::string& digits) {
  if (digits.empty() || digits.size() > 9) return -1;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
  }
  return std::atoi(digits.c_str());
}

}  // namespace

std::optional<LineTarget> parse_line_target(const std::string& value) {
  if (value.empty()) return std::nullopt;
  if (value == "stdio") return LineTarget{LineTarget::Kind::stdio, {}, -1};
  if (value.rfind("fd:", 0) != 0) return LineTarget{LineTarget::Kind::device, value, -1};
  int fd = descriptor_number(value.substr(3));
  if (fd < 0) return std::nullopt;
  return LineTarget{LineTarget::Kind::descriptor, {}, fd};
}

std::string describe(const LineTarget& target) {
  switch (target.kind) {
    case LineTarget::Kind::stdio: return "standard input and output";
    case LineTarget::Kind::descriptor: return "descriptor " + std::to_string(target.fd);
    case LineTarget::Kind::device: break;
  }
  return target.device;
}

std::optional<LineTarget> DeviceLineFactory::target_of(int port) {
  const char* value = std::getenv(("TAVOLEN_COM" + std::to_string(port)).c_str());
  if (!value) return LineTarget{LineTarget::Kind::device, "/dev/ttyS" + std::to_string(port - 1), -1};
  return parse_line_target(value);
}

bool DeviceLineFactory::caller_on_stdio() {
  for (int port = 1; port <= 4; ++port) {
    std::optional<LineTarget> target = target_of(port);
    if (target && target->kind == LineTarget::Kind::stdio) return true;
  }
  return false;
}

std::unique_ptr<Line> DeviceLineFactory::open(int port, bool rts_cts, std::string& where,
                                              std::string& reason) {
  std::optional<LineTarget> target = target_of(port);
  if (!target) {
    where = "TAVOLEN_COM" + std::to_string(port);
    reason = "not a device, \"stdio\" or \"fd:N\"";
    return nullptr;
  }
  where = describe(*target);
  switch (target->kind) {
    case LineTarget::Kind::stdio: return open_stdio_line(rts_cts, reason);
    case LineTarget::Kind::descriptor: return open_descriptor_line(target->fd, rts_cts, reason);
    case LineTarget::Kind::device: break;
  }
  return open_device_line(target->device, rts_cts, reason);
}

}  // namespace tavolen
