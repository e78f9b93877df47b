#pragma once
// The copy of the installed release's installer kept in the `updates`
// folder for a later rollback.
#include <filesystem>

namespace tamboa::updater {

// Keeps a verified copy of the installed release, or removes a stale one.
void keep_previous_release(const std::filesystem::path& config);

}  // namespace tamboa::updater
