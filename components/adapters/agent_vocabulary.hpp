#pragma once
// The three agent vocabularies. Each is its own table on purpose: an id can
// be known to one and unknown to another ("cursor-cli" is a kind and a key,
// but not a command agent).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamboa {

enum class AgentKind : std::uint8_t {
  codex, codex_app, gemini, grok, copilot, cursor, cursor_cli, claude, claude_ide,
  claude_desktop, vscode, windsurf, antigravity, cline, opencode, kilo, factory, amp,
  qwen, qoder, codebuddy, devin, kimi, kiro, mistral, pi, hermes, other,
};
inline constexpr int agent_kind_count = 28;

enum class CommandAgent : std::uint8_t {
  codex, gemini, grok, copilot, cursor, windsurf, antigravity, cline, vscode, claude,
  opencode, kilo, augment, amp, factory, kiro, trae, qwen, junie, goose, crush, kimi,
  devin, qoder, codebuddy, mistral, pi, hermes, custom, other,
};
inline constexpr int command_agent_count = 30;

enum class ApprovalMode : std::uint8_t { ask = 0, smart = 1, full = 2 };

// Trim, then ASCII lower-case: how every id is read before it is looked up.
std::string normalise_id(std::string_view id);

namespace agent_kind {
AgentKind parse(std::string_view id);
// The catalogue's id for a kind; "custom" for `other`.
std::string_view canonical_id(AgentKind kind);
}  // namespace agent_kind

namespace command {
CommandAgent agent_from_alias(std::string_view id);
std::string_view agent_id(CommandAgent agent);
std::optional<ApprovalMode> approval_mode(std::string_view word);
// "use default" means the agent has no mode of its own.
std::optional<ApprovalMode> approval_mode_or_default(std::string_view word);
std::optional<std::string_view> agent_mode_key(std::string_view id);
bool runs_without_asking(std::string_view agent, std::string_view permission_mode);
}  // namespace command

namespace live {
inline constexpr int agent_key_count = 23;

struct AgentKeyRow {
  std::string_view key;
  std::string_view display_name;  // empty when it has none
};
// The canonical keys in catalogue order.
std::span<const AgentKeyRow> agent_keys();

// One of the static keys, or empty for an unknown id.
std::string_view canonical_agent_key(std::string_view id);
// The name the user sees for a canonical key; empty when it has none.
std::string_view agent_display_name(std::string_view key);
}  // namespace live

}  // namespace tamboa
