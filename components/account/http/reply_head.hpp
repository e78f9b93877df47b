#pragma once
// Reading a reply head: the status and the two headers that decide how the
// body is framed. Pure text functions.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamboa::account::http {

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
