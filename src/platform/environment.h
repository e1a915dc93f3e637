// The door's settings in the process environment: the TAVOLEN_* variables.
#pragma once

#include <map>
#include <string>

namespace tavolen {

// Every TAVOLEN_* variable of the environment with its value.
std::map<std::string, std::string> tavolen_environment();

// Puts `value` into the environment as `name` unless the environment has `name` already: a setting read
// from a settings file, for the readers of the environment, which wins over the file.
void set_environment_default(const std::string& name, const std::string& value);

}  // namespace tavolen
