#pragma once
// JSON literals in tests: a literal that does not parse fails the test
// instead of quietly becoming null.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/json_text.hpp"

#include <nlohmann/json.hpp>

namespace tamboa::test_json {

inline json_text::Json payload(std::string_view text) {
  auto value = json_text::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json_text::Json());
}

}  // namespace tamboa::test_json
