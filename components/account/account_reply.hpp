#pragma once
// What one call to the account service gives back: a reply (any status,
// redirects and errors included) or the text of the failure.
#include "platform/result.hpp"

#include <cstdint>
#include <string>

namespace tamboa::account {

struct AccountReply {
  std::uint16_t status = 0;  // 0 when the status line could not be read
  std::string body;          // UTF-8, bad bytes replaced by U+FFFD
};

// A value, or the text that says why there is none.
template <typename T>
using Result = platform::Result<T>;

using ReplyResult = Result<AccountReply>;

}  // namespace tamboa::account
