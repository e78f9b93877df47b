#pragma once
// The one value-or-error type: a value, or an error of the caller's kind
// (by default the one-line text that says why there is none). Nothing here
// throws; reading the value of a failed result is the caller's mistake.
#include <optional>
#include <string>
#include <utility>

namespace tamboa::platform {

template <typename T, typename E = std::string>
struct Result {
  std::optional<T> value;
  E error{};  // meaningful exactly when there is no value

  static Result ok(T v) { return {std::move(v), {}}; }
  static Result fail(E e) { return {std::nullopt, std::move(e)}; }
  explicit operator bool() const { return value.has_value(); }
  const T& operator*() const { return *value; }
  const T* operator->() const { return &*value; }
};

// An error-only result: nothing on success, else the failure text.
using Failure = std::optional<std::string>;

}  // namespace tamboa::platform
