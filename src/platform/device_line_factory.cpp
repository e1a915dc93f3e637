/*
 * Turns a COM port number into an open line, guided by environment variables. target_of() reads
 * the port's variable and parse_line_target() makes a target of it; open() then adds the line
 * options and picks the opener for that kind of target, wrapping the result for telnet where
 * asked. can_open() and caller_on_stdio() work from the same targets without opening a line.
 * Failures come back as a null, empty or false result, with the setting and the cause in `where`
 * and `reason`.
 */
#include "platform/device_line_factory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/stream_line.h"
#include "platform/telnet_line.h"

namespace tavolen {

namespace {

// The number in `digits`, or -1 when it is empty, holds a non-digit or is too large.
int descriptor_number(const std::string& digits) {
  // Nine digits at most, so the largest value, 999999999, fits an int and atoi() cannot overflow.
  // A minus sign counts as a non-digit, which keeps -1 free to mean failure.
  if (digits.empty() || digits.size() > 9) return -1;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
  }
  return std::atoi(digits.c_str());
}

// The value of environment variable `name`, empty when it is not set.
std::string environment_value(const char* name) {
  // An unset variable and one set to nothing look the same to callers of this function;
  // target_of() calls getenv() itself because it tells them apart.
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The descriptor routes, by the prefix of their value.
struct DescriptorRoute {
  std::string_view prefix;
  LineTarget::Kind kind;
};
constexpr DescriptorRoute descriptor_routes[] = {{"fd:", LineTarget::Kind::descriptor},
                                                 {"telnet:", LineTarget::Kind::telnet}};

}  // namespace

std::optional<LineTarget> parse_line_target(const std::string& value) {
  if (value.empty()) return std::nullopt;
  if (value == "stdio") return LineTarget{LineTarget::Kind::stdio, {}, -1};
  // Compared before the prefix loop, where "telnet:" would match and "stdio" would be refused as a
  // number.
  if (value == "telnet:stdio") return LineTarget{LineTarget::Kind::telnet_stdio, {}, -1};
  for (const DescriptorRoute& route : descriptor_routes) {
    // rfind() with position 0 tests only the start of the value, so this skips routes whose prefix
    // does not match.
    if (value.rfind(route.prefix, 0) != 0) continue;
    int fd = descriptor_number(value.substr(route.prefix.size()));
    // A known prefix with a bad number ends the search here: "fd:x" is refused and not tried as a
    // path.
    if (fd < 0) return std::nullopt;
    return LineTarget{route.kind, {}, fd};
  }
  // Only absolute paths count as devices, so a misspelt keyword such as "stdoi" is refused here
  // and not taken for a file name.
  if (value.front() != '/') return std::nullopt;
  return LineTarget{LineTarget::Kind::device, value, -1};
}

std::optional<LineOptions> line_options_from_environment(std::string& where, std::string& reason) {
  return line_options_from([](const char* name) { return environment_value(name); }, where, reason);
}

// The lookup is passed in, so the options can be read from a source other than the process
// environment. It must give an empty string for a setting that is absent, which leaves the default
// in place. `where` and `reason` are written only when a value is refused.
std::optional<LineOptions> line_options_from(const std::function<std::string(const char*)>& lookup,
                                             std::string& where, std::string& reason) {
  LineOptions options{line_gather_bytes, false, default_stall_seconds};
  std::string ends = lookup("TAVOLEN_LINE_ENDS");
  if (ends == "lf") {
    options.lf_line_ends = true;
  } else if (!ends.empty() && ends != "crlf") {
    where = "TAVOLEN_LINE_ENDS=" + ends;
    reason = "not \"crlf\" or \"lf\"";
    return std::nullopt;
  }
  std::string stall = lookup("TAVOLEN_STALL_SECONDS");
  if (stall.empty()) return options;
  // The descriptor parser serves for seconds too: 0 is accepted, while "-5", "1.5" and numbers of
  // ten digits or more are refused.
  int seconds = descriptor_number(stall);
  if (seconds < 0) {
    where = "TAVOLEN_STALL_SECONDS=" + stall;
    reason = "not a whole number of seconds";
    return std::nullopt;
  }
  options.stall_seconds = seconds;
  return options;
}

std::string describe(const LineTarget& target) {
  switch (target.kind) {
    case LineTarget::Kind::stdio: return "standard input and output";
    case LineTarget::Kind::descriptor: return "descriptor " + std::to_string(target.fd);
    case LineTarget::Kind::telnet: return "telnet on descriptor " + std::to_string(target.fd);
    case LineTarget::Kind::telnet_stdio: return "telnet on standard input and output";
    // The device kind leaves the switch to return its path below; with no default label, a
    // compiler can warn when a new kind is not handled.
    case LineTarget::Kind::device: break;
  }
  return target.device;
}

namespace {

// `line` run as a telnet connection; null when it could not be opened.
std::unique_ptr<Line> as_telnet(std::unique_ptr<Line> line) {
  // A failed open passes through as null, so the `reason` its opener was given still reaches the
  // caller of open().
  if (!line) return nullptr;
  return std::make_unique<TelnetLine>(std::move(line));
}

// True for the targets on the door's standard input and output.
bool on_stdio(const LineTarget& target) {
  return target.kind == LineTarget::Kind::stdio || target.kind == LineTarget::Kind::telnet_stdio;
}

}  // namespace

std::optional<LineTarget> DeviceLineFactory::target_of(int port) {
  const char* value = std::getenv(("TAVOLEN_COM" + std::to_string(port)).c_str());
  // Only an unset variable gets the default device, one number lower than the port: COM1 becomes
  // /dev/ttyS0. A variable set to nothing goes to the parser, which refuses it.
  if (!value) return LineTarget{LineTarget::Kind::device, "/dev/ttyS" + std::to_string(port - 1), -1};
  return parse_line_target(value);
}

bool DeviceLineFactory::caller_on_stdio() {
  for (int port = 1; port <= 4; ++port) {
    std::optional<LineTarget> target = target_of(port);
    // A port whose setting does not parse is passed over, so it cannot hide a later port that is
    // on standard input and output.
    if (target && on_stdio(*target)) return true;
  }
  return false;
}

std::unique_ptr<Line> DeviceLineFactory::open(int port, bool rts_cts, std::string& where,
                                              std::string& reason, int& error_number) {
  std::string variable = "TAVOLEN_COM" + std::to_string(port);
  std::optional<LineTarget> target = target_of(port);
  // Cleared first because only open_device_line() is handed it; after any other failure it stays 0
  // and `reason` alone tells the cause.
  error_number = 0;
  if (!target) {
    const char* value = std::getenv(variable.c_str());
    where = variable + "=" + (value ? value : "");
    reason = "not a device path, \"stdio\", \"fd:N\" or \"telnet:N\"";
    return nullptr;
  }
  // On failure `where` already names the refused setting, so open() returns before putting the
  // port and target there.
  std::optional<LineOptions> options = line_options_from_environment(where, reason);
  if (!options) return nullptr;
  where = "COM" + std::to_string(port) + " at " + describe(*target);
  switch (target->kind) {
    case LineTarget::Kind::stdio: return open_stdio_line(rts_cts, reason, *options);
    case LineTarget::Kind::descriptor: return open_descriptor_line(target->fd, rts_cts, reason, *options);
    case LineTarget::Kind::telnet: return as_telnet(open_descriptor_line(target->fd, rts_cts, reason, *options));
    case LineTarget::Kind::telnet_stdio: return as_telnet(open_stdio_line(rts_cts, reason, *options));
    case LineTarget::Kind::device: break;
  }
  return open_device_line(target->device, rts_cts, reason, error_number, *options);
}

bool DeviceLineFactory::can_open(int port, std::string& where, std::string& reason) {
  std::optional<LineTarget> target = target_of(port);
  if (!target) {
    where = "TAVOLEN_COM" + std::to_string(port);
    reason = "not a device path, \"stdio\", \"fd:N\" or \"telnet:N\"";
    return false;
  }
  where = describe(*target);
  if (on_stdio(*target)) return true;
  if (target->kind == LineTarget::Kind::descriptor || target->kind == LineTarget::Kind::telnet) {
    // F_GETFD only reads the descriptor's flags, so it tells whether the descriptor is open
    // without touching the line.
    if (::fcntl(target->fd, F_GETFD) >= 0) return true;
    reason = "descriptor " + std::to_string(target->fd) + " is not open";
    return false;
  }
  struct stat info {};
  // The || stops at the first call that fails, so errno below belongs to that call. access() also
  // tests for both reading and writing, as a line needs both.
  if (::stat(target->device.c_str(), &info) != 0 || ::access(target->device.c_str(), R_OK | W_OK) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  // Serial ports are character devices; a regular file or directory gets this far when it is
  // readable and writable, and is refused here.
  if (S_ISCHR(info.st_mode)) return true;
  reason = "not a terminal device";
  return false;
}

}  // namespace tavolen
