#pragma once
// Starting a program detached from this one (its own session, not waited
// for), as the updater starts the copy that finishes an update.
#include <filesystem>
#include <string>
#include <vector>

namespace tamboa::updater {

// Whether the program started.
bool spawn_hidden(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace tamboa::updater
