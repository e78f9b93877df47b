#pragma once
// Following a JSON-lines file that an agent appends to: the bytes read so
// far that did not yet end in a line feed are kept as bytes, and only whole
// lines are decoded, so a character split across two reads survives.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::server {

// The most one read takes from a followed file; the rest waits.
inline constexpr std::size_t tail_read_limit = 256 * 1024;

// A pending part longer than this is dropped, so a file without line
// feeds cannot grow memory without bound.
inline constexpr std::size_t tail_pending_limit = 1'000'000;

// Appends `bytes` to `pending` and takes out every complete line, decoded
// (broken UTF-8 as U+FFFD) and without its line feed and trailing carriage
// returns. What follows the last line feed stays in `pending`, which is
// emptied when it grows past the limit.
std::vector<std::string> take_lines(std::string& pending, std::string_view bytes);

}  // namespace tamboa::server
