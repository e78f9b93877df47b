#pragma once
// What the program writes into each agent kind's main file: the writer of
// each kind, the Codex, Gemini, Devin and Grok entries, Grok's own hook
// file, and the tests that a file holds only the program's hooks or a
// command of somebody else. Pure apart from plan_grok's one read.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/agent_json.hpp"
#include "adapters/installers/answer.hpp"
#include "adapters/installers/hook_preview.hpp"

namespace tamboa::profile {

// Whether the kind's main file is read as text (scripts, plugins, marked
// blocks, Grok) rather than as a JSON document.
bool reads_as_text(AgentKind kind);

// The whole new text of the kind's main file, or why it is refused. The
// document is the file parsed (the empty object for a missing or blank
// file; not looked at for text kinds) and is changed in place.
installers::Answer<std::string> write_for_kind(AgentKind kind, std::string_view command, std::string_view existing,
                                               Document& document, std::vector<std::string>& warnings,
                                               const std::filesystem::path& file);

// For Grok's config.toml: the removal of the program's hooks/tam-boa.json
// beside it, nothing, or a refusal when that file holds a foreign hook.
installers::Answer<std::optional<FileChange>> plan_grok(const std::filesystem::path& config_toml);

// Empty, or nothing but the program's hook groups under "hooks".
bool holds_only_own_hooks(std::string_view text);

// A non-blank command member (bash, exec, command, windows, powershell,
// commandWindows) anywhere below that is not the program's.
bool has_foreign_command(const Document& value);

// hooksConfig.enabled false becomes true; "Tam Boa" leaves hooksConfig.disabled.
void gemini_enable_hooks(Document& document);

Document writer_codex(std::string_view command);
Document codex_entry(std::string_view command, std::string_view event, long long timeout);
Document writer_gemini(std::string_view command);
Document gemini_entry(std::string_view command, std::string_view event);
Document grok_entry(std::string_view command, std::string_view event, long long timeout);

}  // namespace tamboa::profile
