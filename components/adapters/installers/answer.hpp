#pragma once
// How the installers hand back a result: a value, or the one-line text that
// tells the user why there is none. Nothing here throws.
#include <optional>
#include <string>
#include <utility>

namespace tamboa::installers {

// Nothing on success, else the failure text.
using Failure = std::optional<std::string>;

template <typename T>
struct Answer {
  std::optional<T> value;
  std::string error;  // set exactly when there is no value

  static Answer ok(T v) { return {std::move(v), {}}; }
  static Answer fail(std::string text) { return {std::nullopt, std::move(text)}; }
  explicit operator bool() const { return value.has_value(); }
  const T& operator*() const { return *value; }
  const T* operator->() const { return &*value; }
};

// A value, or an error record of the caller's kind (a kind and a text) for
// callers that must tell one failure from another.
template <typename T, typename E>
struct Result {
  std::optional<T> value;
  E error{};  // meaningful exactly when there is no value

  static Result ok(T v) { return {std::move(v), {}}; }
  static Result fail(E e) { return {std::nullopt, std::move(e)}; }
  explicit operator bool() const { return value.has_value(); }
  const T& operator*() const { return *value; }
  const T* operator->() const { return &*value; }
};

}  // namespace tamboa::installers
