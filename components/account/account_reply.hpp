#pragma once
// What one call to the account service gives back: a reply (any status,
// redirects and errors included) or the text of the failure.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace tamboa::account {

struct AccountReply {
  std::uint16_t status = 0;  // 0 when the status line could not be read
  std::string body;          // UTF-8, bad bytes replaced by U+FFFD
};

// A value, or the text that says why there is none.
template <typename T>
struct Result {
  std::optional<T> value;
  std::string failure;

  static Result ok(T v) { return {std::move(v), {}}; }
  static Result fail(std::string why) { return {std::nullopt, std::move(why)}; }
  explicit operator bool() const { return value.has_value(); }
};

using ReplyResult = Result<AccountReply>;

}  // namespace tamboa::account
