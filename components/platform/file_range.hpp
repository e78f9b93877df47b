#pragma once
// Reading what an agent appends to its own log files (transcripts, event
// logs): the size of the file and the bytes from an offset on. The file is
// never followed through a link in its last component and must be a
// regular file, so a FIFO or a link planted under the name is refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/posix_io.hpp"

namespace tamboa::platform {

// The size of the regular file at `path`; none when it is missing,
// unreadable, a folder, a link or anything else.
std::optional<std::uint64_t> regular_file_size(const std::string& path);

// At most `limit` bytes from `offset`, read with one read after an
// O_NOFOLLOW open; `error` is set when the open, the check or the read fails.
ReadBytes read_file_range(const std::string& path, std::uint64_t offset, std::size_t limit);

}  // namespace tamboa::platform
