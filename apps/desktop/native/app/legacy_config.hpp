#pragma once
// The program's former configuration folder, "Quorvix" in the configuration
// base: only its bridge.json is brought over, at every start, so agents
// connected by the former program keep reaching the bridge.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tamboa::app {

inline constexpr std::string_view legacy_folder_name = "Quorvix";
inline constexpr std::string_view migrated_file_name = "bridge.json.migrated";
inline constexpr std::string_view legacy_error_prefix = "legacy Tam Boa config was not migrated:";

// <configuration base>/Quorvix; none without an absolute configuration base.
std::optional<std::filesystem::path> legacy_folder();

// With no current bridge.json the former one is moved in (copied and
// deleted when it cannot be renamed); with one, the former file is retired
// as bridge.json.migrated (deleted when that is already there). The first
// error ends it with one line on standard error. Never fails.
void migrate_legacy_config(const std::filesystem::path& config);

// The same with the former folder given.
void migrate_legacy_config(const std::filesystem::path& config, const std::optional<std::filesystem::path>& former);

}  // namespace tamboa::app
