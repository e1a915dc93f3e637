#include "platform/environment.h"

#include <cstdlib>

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

}  // namespace tavolen
