#pragma once
// The update waiting in the configuration folder's `updates` folder: the
// installer that sha256.json names, when it is there.
#include <filesystem>
#include <optional>

namespace tamboa::updater {

// The staged installer's path, or none.
std::optional<std::filesystem::path> find_staged_update(const std::filesystem::path& config);

}  // namespace tamboa::updater
