// The door's settings as its environment gives them: the one reader of environment variables.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tavolen {

class Environment {
 public:
  virtual ~Environment() = default;
  // The value of variable `name`; nothing when it is not set (a variable set to "" has a value).
  virtual std::optional<std::string> value(const std::string& name) const = 0;
  // The value of variable `name`, "" when it is not set.
  std::string value_or_empty(const std::string& name) const { return value(name).value_or(""); }
};

// The process's own environment, as it is at each call.
class ProcessEnvironment : public Environment {
 public:
  std::optional<std::string> value(const std::string& name) const override;
};

// The process's environment, for the services made without one of their own.
const Environment& process_environment();

// Every TAVOLEN_* variable of the process's environment with its value.
std::map<std::string, std::string> tavolen_environment();

// Puts `value` into the process's environment as `name` unless it has `name` already: a setting read
// from a settings file, for the readers of the environment, which wins over the file.
void set_environment_default(const std::string& name, const std::string& value);

}  // namespace tavolen
