// The name of a parameterised test's case: the case's `name` with every character that is not a letter
// or a digit turned into "_", as GoogleTest wants it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tavolen::testing_support {

// Names a case of INSTANTIATE_TEST_SUITE_P after its `name` field.
template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& param_info) {
  std::string name;
  for (const char ch : param_info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

}  // namespace tavolen::testing_support
