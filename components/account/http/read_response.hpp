#pragma once
// Reading one whole reply: the head, then a chunked, counted or
// close-delimited body, every read against the request's deadline.
#include "account/account_reply.hpp"
#include "account/http/connection.hpp"

namespace tamboa::account::http {

inline constexpr std::size_t READ_SIZE = 4096;       // head and body pieces
inline constexpr std::size_t LINE_READ_SIZE = 1024;  // while a chunk line is incomplete
inline constexpr std::size_t HEAD_LIMIT = 65536;     // 65,537 buffered bytes without a whole head fail

ReplyResult read_response(Connection& c, Deadline deadline);

}  // namespace tamboa::account::http
