#pragma once
// The number of files the process may hold open. The bridge holds one
// socket per waiting hook, and a desktop session's usual soft limit (1024)
// is below what a thousand waiting hooks take.
#include <cstdint>
#include <optional>

namespace tamboa::platform {

struct OpenFileLimit {
  std::uint64_t soft = 0;
  std::uint64_t hard = 0;
};

std::optional<OpenFileLimit> open_file_limit();

// Raises the soft limit to the hard one; the limit in force afterwards,
// none when it could not be read or changed.
std::optional<OpenFileLimit> raise_open_file_limit();

}  // namespace tamboa::platform
