#pragma once
// Errors of the configuration files, as values.
#include "platform/result.hpp"

#include <optional>
#include <string>
#include <system_error>

namespace tamboa::config {

struct Error {
  std::string message;
  std::error_code code;  // empty when the problem is the content, not the system
};

// Nothing on success.
using Status = std::optional<Error>;

// A value, or the error that kept it from being read.
template <typename T>
using Result = platform::Result<T, Error>;

}  // namespace tamboa::config
