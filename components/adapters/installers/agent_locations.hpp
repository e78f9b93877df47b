#pragma once
// Where each agent kind keeps its hooks: one main file per kind under the
// home folder (some kinds share one), the layout of a test folder that the
// profile commands use instead of the home folder, the guard that keeps a
// test folder away from every real agent folder, and Cline's extra files.
// Nothing here reads or writes an agent file.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/answer.hpp"

namespace tamboa::profile {

// USERPROFILE when it is set, else HOME; none unless the value is an
// absolute folder (a relative or empty one would land in the working folder
// or the root).
std::optional<std::filesystem::path> home_folder();

// The per-user configuration base: XDG_CONFIG_HOME when absolute, else
// HOME/.config.
std::optional<std::filesystem::path> config_base();

// The file of a kind relative to the home folder (Devin: relative to the
// configuration base) and relative to a test folder. Not for AgentKind::other.
std::string_view home_entry(AgentKind kind, bool grok_config_toml);
std::string_view test_folder_entry(AgentKind kind, bool grok_config_toml);

// The kind's real file. Errors: "APPDATA is not set." (devin, no
// configuration base), "The home directory is not set." (every other kind).
// The Claude family's file is install::claude_settings_path's.
installers::Answer<std::filesystem::path> config_path(AgentKind kind);

bool is_claude_family(AgentKind kind);

// Yes only when TAM_BOA_CONFIG_DIR names a folder whose agent-status.json
// says "grokHookLocation": "config-toml".
bool grok_uses_config_toml();

// TAM_BOA_PROFILE_DIR trimmed, once the guard accepts it.
installers::Answer<std::string> test_folder_from_env();

// Refuses a test folder that is the home folder, or that is, contains or
// lies in a real agent folder. Both sides are compared as real paths
// (links resolved, case-sensitive), so another spelling of a real folder
// is refused too.
installers::Failure guard_test_folder(const std::filesystem::path& target);

// Text comparisons of two paths, trailing "/" ignored. A path is never
// inside itself.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
bool path_inside(const std::filesystem::path& a, const std::filesystem::path& b);

// The events of Cline's per-event scripts, in the order of
// cline_script_files.
inline constexpr std::array<std::string_view, 5> cline_script_events = {"UserPromptSubmit", "PostToolUse",
                                                                        "TaskComplete", "TaskCancel", "TaskStart"};

// The command-line plugin file that belongs to a Cline main script.
std::optional<std::filesystem::path> cline_plugin_dir(const std::filesystem::path& script);

// The five per-event scripts beside a Cline main script, with its extension
// (none for the bare PreToolUse that Cline runs on Linux); empty when the
// path is not a Cline main script.
std::vector<std::filesystem::path> cline_script_files(const std::filesystem::path& script);

}  // namespace tamboa::profile

namespace tamboa::install {

// Claude Code's settings file: CLAUDE_CONFIG_DIR/settings.json when that is
// set and not empty (it must then be an absolute folder), else
// .claude/settings.json in the home folder. Every user of the Claude
// family's file (installer, detection, repair, Grok's compatibility step,
// removal) goes through this one place.
installers::Answer<std::filesystem::path> claude_settings_path();

}  // namespace tamboa::install
