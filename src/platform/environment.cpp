/*
 * Works on the process's live environment and caches no values, so a default added by
 * set_environment_default shows up in later reads.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace tavolen {

std::optional<std::string> ProcessEnvironment::value(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

const Environment& process_environment() {
  static const ProcessEnvironment environment;
  return environment;
}

std::map<std::string, std::string> tavolen_environment() {
  std::map<std::string, std::string> found;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text = *entry;
    const std::size_t equals = text.find('=');
    // The name ends at the first equals sign, so TAVOLEN_A=b=c gives the value b=c; if a name
    // occurs twice, emplace keeps the first entry.
    if (equals == std::string_view::npos || !text.starts_with("TAVOLEN_")) continue;
    found.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return found;
}

void set_environment_default(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 0);
}

}  // namespace tavolen
