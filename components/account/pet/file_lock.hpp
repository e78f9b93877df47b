#pragma once
// One in-process lock per local state file of the pet (pet.bin,
// pet-stats.json): every load-change-save holds it, whichever subsystem
// does the change, so two writers never interleave and the last rename
// always carries every change.
#include <filesystem>
#include <mutex>

namespace tamboa::account {

// The same mutex for the same path, for as long as the process runs.
std::mutex& file_lock(const std::filesystem::path& path);

}  // namespace tamboa::account
