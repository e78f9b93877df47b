#pragma once
// Clock and payload times in Unix milliseconds.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tamboa::live {

// Windows file time (100 ns units since 1601) to Unix milliseconds; 0 before
// 1970. Session rows and logs keep this exact rounding.
std::uint64_t filetime_to_unix_ms(std::uint64_t filetime);

// Unix milliseconds from the precise real-time clock, 0 for a clock before 1970.
std::uint64_t now_ms();

// The payload's `timestamp`: integer seconds or milliseconds, or an ISO 8601
// date and time with optional fraction and offset. None for anything else.
std::optional<std::int64_t> parse_timestamp(const nlohmann::json& payload);

}  // namespace tamboa::live
