#include "desktop/native/updater/staged_update.hpp"

namespace tamboa::updater {

// No update is ever staged: releases are not looked up in this build.
std::optional<std::filesystem::path> find_staged_update(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tamboa::updater
