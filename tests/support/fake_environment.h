// An environment held in a table, so that a test sets the door's settings without touching the process's.
#pragma once

#include <map>
#include <string>

#include "platform/environment.h"

namespace tavolen {

class FakeEnvironment : public Environment {
 public:
  FakeEnvironment() = default;
  explicit FakeEnvironment(std::map<std::string, std::string> table) : variables(std::move(table)) {}
  // The table's value of `name`; nothing when the table has no such variable.
  std::optional<std::string> value(const std::string& name) const override {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }

  std::map<std::string, std::string> variables;
};

}  // namespace tavolen
