#pragma once
// The one value-or-error type: a value, or an error of the caller's kind
// (by default the one-line text that says why there is none). Nothing here
// throws; reading the value of a failed result is the caller's mistake.
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace tamboa::platform {

template <typename T, typename E = std::string>
using Result = std::expected<T, E>;

// The value alone, for a caller to whom every failure means "none".
template <typename T, typename E>
std::optional<T> optional_value(std::expected<T, E> r) {
  return r ? std::optional<T>(std::move(*r)) : std::nullopt;
}

// An error-only result: nothing on success, else the failure text.
using Failure = std::optional<std::string>;

}  // namespace tamboa::platform
