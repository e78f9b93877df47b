#pragma once
// agent-status.json in the configuration folder: per-agent connection facts
// that the agents' own files cannot tell (which agents must restart before
// new hooks take effect, the last Codex trust outcome, Grok's hook
// location). Each change is one locked read-change-write replaced whole;
// nothing here reports an error.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::agent_status {

inline constexpr std::string_view file_name = "agent-status.json";

// The file's top-level object, or an empty object for a missing,
// unreadable, non-UTF-8, unparsable or non-object file.
nlohmann::json read_status(const std::filesystem::path& folder);

// Writes the object as the whole file: compact, members in byte order.
void write_status(const std::filesystem::path& folder, const nlohmann::json& object);

// Stores "trusted", "untrusted" or "unchecked"; any other word as "".
void set_codex_trust(const std::filesystem::path& folder, std::string_view word);

// The text entries of restartPending in their order; none when the file or
// the array is missing or unreadable.
std::vector<std::string> restart_pending(const std::filesystem::path& folder);

// Takes every entry equal to the id out of restartPending; writes only when
// one was there.
void clear_restart_pending(const std::filesystem::path& folder, std::string_view agent);

// Appends the id to restartPending unless it is there; writes only then.
void mark_restart_pending(const std::filesystem::path& folder, std::string_view agent);

// Agents that read their hook configuration only when they start.
bool needs_restart(std::string_view agent);

}  // namespace tamboa::agent_status
