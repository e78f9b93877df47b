#pragma once
// Reading one whole reply: the head, then a chunked, counted or
// close-delimited body, every read against the request's deadline. The
// head is read by the pure text functions below.
#include "account/account_reply.hpp"
#include "account/http/connection.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tamboa::account::http {

inline constexpr std::size_t READ_SIZE = 4096;       // head and body pieces
inline constexpr std::size_t LINE_READ_SIZE = 1024;  // while a chunk line is incomplete
inline constexpr std::size_t HEAD_LIMIT = 65536;     // 65,537 buffered bytes without a whole head fail

ReplyResult read_response(Connection& c, Deadline deadline);

// The second word of the first line as an unsigned 16-bit number (a
// leading "+" allowed), else 0.
std::uint16_t reply_status(std::string_view head);

// Whether a transfer-encoding header's value holds "chunked" in any case.
bool is_chunked(std::string_view head);

// The first content-length header whose value reads as an unsigned number;
// unreadable ones are passed over.
std::optional<std::uint64_t> content_length(std::string_view head);

// The size on a chunk line: hexadecimal before the first ";", trimmed, a
// leading "+" allowed, within 64 bits. None for anything else.
std::optional<std::uint64_t> chunk_size(std::string_view line);

}  // namespace tamboa::account::http
