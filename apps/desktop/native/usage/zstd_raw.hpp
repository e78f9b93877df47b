#pragma once
// A Zstandard frame made only of raw (stored) blocks, as Codex packs some
// of its session logs. Anything that needs real decompression is refused.
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::usage {

// The concatenated block contents, or none for a frame this reader refuses:
// a short buffer, another magic, a dictionary or reserved bit, a header or
// block running past the end, a block that is not raw, or a missing
// checksum. Bytes after the frame are ignored.
std::optional<std::string> read_zstd_raw(std::string_view data);

}  // namespace tamboa::usage
