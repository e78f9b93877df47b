#pragma once
// Starting a new copy of the program to install the staged update (the
// caller then quits).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamboa::updater {

// "--wait-for", the id, then the start-up arguments after the program name
// without any "--wait-for" pair.
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& started_with, std::uint32_t pid);

// Starts the program with those arguments; none on success, else the
// "upd.fail" text.
std::optional<std::string> relaunch(const std::optional<std::filesystem::path>& program,
                                    const std::vector<std::string>& started_with);

}  // namespace tamboa::updater
