#pragma once
// Whether the screen is being captured, read from the registry tool's
// listing of the programmatic screen-capture consent store: a program
// whose last start is later than the stop printed after it is capturing.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tamboa::usage {

// The value of one registry line: the first word after its first "0x" (up
// to the next "0x"), read as hexadecimal with an optional "+"; none when
// there is no such word, it holds another character or passes 64 bits.
std::optional<std::uint64_t> reg_hex_value(std::string_view line);

// The scan of the tool's output: each "LastUsedTimeStop" line (any case)
// ends the start line pending before it, and a start later than its stop
// means a capture is running. Lines may end in CR LF.
bool capture_running(std::string_view listing);

}  // namespace tamboa::usage
