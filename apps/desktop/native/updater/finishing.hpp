#pragma once
// The command-line runs that finish an update or a rollback once the copy
// that started them (the process `pid`) has ended. Each answers the exit
// code the entry passes on: 2 at once for the id 0 or the program's own.
#include "desktop/native/updater/update_settings.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tamboa::updater {

// Installs given up after this many failed tries in a row.
inline constexpr unsigned install_tries = 3;

// Waits for the process to end (pidfd); returns at once when it cannot be
// opened. Gives the program it ran, read before the wait.
std::optional<std::filesystem::path> wait_for_process(std::uint32_t pid);

// 2 for the id 0 or the own id; 0 otherwise, whatever the install did.
int finish_update(const UpdateSettings& settings, const std::optional<std::filesystem::path>& config,
                  std::uint32_t pid);
// 0 when the kept release was put back, 1 when not, 2 for a bad id.
int finish_rollback(const UpdateSettings& settings, const std::optional<std::filesystem::path>& config,
                    std::uint32_t pid);

// The entry's forms, with the build's settings and configuration folder.
int finish_update(std::uint32_t pid);
int finish_rollback(std::uint32_t pid);

}  // namespace tamboa::updater
