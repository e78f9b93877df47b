#pragma once
// The program's entries in Claude Code's settings document: one command
// hook group for each of 18 events, the status line that feeds the usage
// meter, the warnings the user must see and the refusals for documents
// that cannot be edited safely; their removal (a blank command); and the
// two tests the start-up repair asks of a settings text.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <span>
#include <string_view>

#include "adapters/installers/hook_preview.hpp"
#include "adapters/installers/profile_error.hpp"

namespace tamboa::install {

// The installer's errors have the same kinds and texts as the profiles'
// (no "no backup").
struct ClaudeInstallError : profile::ProfileError {
  ClaudeInstallError() = default;
  ClaudeInstallError(profile::ProfileError error) : profile::ProfileError(std::move(error)) {}  // NOLINT: same record
};
template <typename T>
using ClaudeResult = installers::Result<T, ClaudeInstallError>;

std::string error_text(const ClaudeInstallError& error);

struct ClaudeEvent {
  std::string_view name;
  long long timeout;  // seconds
};

// The 18 events in installation order.
std::span<const ClaudeEvent> claude_events();

// 30 for an event that is not one of the 18.
long long claude_event_timeout(std::string_view event);

// The current command form, the older URL form, or any command naming one
// of the program's files (no hook-mode marker needed).
bool is_own_claude_hook(const nlohmann::ordered_json& entry);

// A status line whose command or args carry "--claude-statusline".
bool is_own_status_line(const nlohmann::ordered_json& value);

// The plan fills HookPreview; it never has further file changes.
ClaudeResult<profile::HookPreview> plan_claude_settings(const std::filesystem::path& settings,
                                                        std::string_view command,
                                                        const std::filesystem::path& config_dir);

// Answers the backup written, or the created marker of a new file.
ClaudeResult<std::filesystem::path> apply_claude_settings(const std::filesystem::path& settings,
                                                          std::string_view diff_hash, std::string_view command,
                                                          const std::filesystem::path& config_dir);

// Some own entry is not in the argument form (args "-e" and an agent word,
// a command without "&"): it must be rewritten.
bool needs_argument_form(std::string_view settings_text);

// An older form of the program's hook is present.
bool has_outdated_entry(std::string_view settings_text);

}  // namespace tamboa::install
