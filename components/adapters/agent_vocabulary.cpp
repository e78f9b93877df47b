/*
 * Maps the spellings of agent names and approval words to fixed values, and those values back to
 * ids. Names are trimmed and lower-cased, then sought row by row in constant tables. The
 * namespaces agent_kind, command and live keep separate tables, and one word may differ between
 * them: codex-app has its own value in agent_kind, is other in command, and folds into codex in
 * live. The views returned point into the tables, so they stay valid after the input is gone.
 */
#include "adapters/agent_vocabulary.hpp"

#include <array>

#include "platform/text.hpp"

namespace tamboa {
namespace {

// One accepted spelling and its value. The alias must be written in lower case without blanks
// around it, because it is compared with normalised input and would otherwise never match.
template <typename Value>
struct AliasRow {
  std::string_view alias;
  Value value;
};

using K = AgentKind;
// Several spellings may share a value. Were a spelling listed twice, the earlier row would win.
constexpr AliasRow<AgentKind> kind_aliases[] = {
    {"codex", K::codex}, {"codex-app", K::codex_app}, {"codex-ide", K::codex_app},
    {"gemini", K::gemini}, {"gemini-cli", K::gemini}, {"grok", K::grok}, {"grok-build", K::grok},
    {"copilot", K::copilot}, {"copilot-cli", K::copilot}, {"cursor", K::cursor},
    {"cursor-cli", K::cursor_cli}, {"cursor-agent", K::cursor_cli}, {"claude", K::claude},
    {"claude-code", K::claude}, {"claude-ide", K::claude_ide}, {"claude-vscode", K::claude_ide},
    {"claude-jetbrains", K::claude_ide}, {"claude-desktop", K::claude_desktop},
    {"vscode", K::vscode}, {"vscode-copilot", K::vscode}, {"copilot-vscode", K::vscode},
    {"windsurf", K::windsurf}, {"cascade", K::windsurf}, {"antigravity", K::antigravity},
    {"cline", K::cline}, {"opencode", K::opencode}, {"kilo", K::kilo}, {"kilocode", K::kilo},
    {"kilo-code", K::kilo}, {"factory", K::factory}, {"droid", K::factory},
    {"factory-droid", K::factory}, {"amp", K::amp}, {"qwen", K::qwen}, {"qwen-code", K::qwen},
    {"qoder", K::qoder}, {"codebuddy", K::codebuddy}, {"devin", K::devin},
    {"devin-cli", K::devin}, {"kimi", K::kimi}, {"kimi-code", K::kimi}, {"kiro", K::kiro},
    {"mistral", K::mistral}, {"vibe", K::mistral}, {"mistral-vibe", K::mistral}, {"pi", K::pi},
    {"hermes", K::hermes},
};

// Indexed by the enum's number, so the order here must follow AgentKind; a value put in the middle
// of the enum needs its string at the same place. Too many strings do not compile, but too few
// leave empty views at the end without an error.
constexpr std::array<std::string_view, agent_kind_count> kind_ids = {
    "codex", "codex-app", "gemini", "grok", "copilot", "cursor", "cursor-cli",
    "claude", "claude-ide", "claude-desktop", "vscode", "windsurf", "antigravity", "cline",
    "opencode", "kilo", "factory", "amp", "qwen", "qoder", "codebuddy", "devin", "kimi",
    "kiro", "mistral", "pi", "hermes", "custom",
};

using C = CommandAgent;
// The claude spellings all fold into one value here, while kind_aliases keeps the ide and desktop
// forms apart. A new agent therefore has to be weighed for each table on its own.
constexpr AliasRow<CommandAgent> command_aliases[] = {
    {"codex", C::codex}, {"gemini", C::gemini}, {"gemini-cli", C::gemini}, {"grok", C::grok},
    {"grok-build", C::grok}, {"copilot", C::copilot}, {"copilot-cli", C::copilot},
    {"cursor", C::cursor}, {"windsurf", C::windsurf}, {"cascade", C::windsurf},
    {"antigravity", C::antigravity}, {"cline", C::cline}, {"vscode", C::vscode},
    {"vscode-copilot", C::vscode}, {"copilot-vscode", C::vscode}, {"claude", C::claude},
    {"claude-code", C::claude}, {"claude-ide", C::claude}, {"claude-vscode", C::claude},
    {"claude-jetbrains", C::claude}, {"claude-desktop", C::claude}, {"opencode", C::opencode},
    {"kilo", C::kilo}, {"kilocode", C::kilo}, {"kilo-code", C::kilo}, {"augment", C::augment},
    {"auggie", C::augment}, {"augment-cli", C::augment}, {"amp", C::amp},
    {"factory", C::factory}, {"droid", C::factory}, {"factory-droid", C::factory},
    {"kiro", C::kiro}, {"trae", C::trae}, {"trae-cn", C::trae}, {"qwen", C::qwen},
    {"qwen-code", C::qwen}, {"junie", C::junie}, {"goose", C::goose}, {"crush", C::crush},
    {"kimi", C::kimi}, {"kimi-code", C::kimi}, {"devin", C::devin}, {"devin-cli", C::devin},
    {"qoder", C::qoder}, {"codebuddy", C::codebuddy}, {"buddy", C::codebuddy},
    {"mistral", C::mistral}, {"vibe", C::mistral}, {"mistral-vibe", C::mistral},
    {"pi", C::pi}, {"hermes", C::hermes}, {"custom", C::custom},
};

// Follows the order of CommandAgent under the same rule as kind_ids. The value other has a string
// too, so an unknown agent still gets an id.
constexpr std::array<std::string_view, command_agent_count> command_ids = {
    "codex", "gemini", "grok", "copilot", "cursor", "windsurf", "antigravity", "cline",
    "vscode", "claude", "opencode", "kilo", "augment", "amp", "factory", "kiro", "trae",
    "qwen", "junie", "goose", "crush", "kimi", "devin", "qoder", "codebuddy", "mistral",
    "pi", "hermes", "custom", "other",
};

// Key and shown name of each agent in live. The row for custom has an empty name, so
// agent_display_name gives the same result for it as for an unknown key.
constexpr live::AgentKeyRow keys[] = {
    {"codex", "Codex"}, {"claude", "Claude Code"}, {"cursor", "Cursor"},
    {"gemini", "Gemini CLI"}, {"grok", "Grok CLI"}, {"copilot", "Copilot CLI"},
    {"windsurf", "Windsurf"}, {"antigravity", "Antigravity"}, {"cline", "Cline"},
    {"opencode", "OpenCode"}, {"kilo", "Kilo Code"}, {"factory", "Factory Droid"},
    {"amp", "Amp"}, {"qwen", "Qwen Code"}, {"qoder", "Qoder"}, {"codebuddy", "CodeBuddy"},
    {"devin", "Devin CLI"}, {"kimi", "Kimi Code"}, {"kiro", "Kiro CLI"},
    {"mistral", "Mistral Vibe"}, {"pi", "Pi"}, {"hermes", "Hermes"}, {"custom", ""},
};
// This array takes its size from its rows, so the check catches a missing row as well as an extra
// one.
static_assert(std::size(keys) == live::agent_key_count);

// Aliases that fold into a key other than themselves.
constexpr AliasRow<std::string_view> key_aliases[] = {
    {"codex-app", "codex"}, {"codex-ide", "codex"}, {"claude-code", "claude"},
    {"claude-ide", "claude"}, {"claude-desktop", "claude"}, {"cursor-cli", "cursor"},
    {"cursor-agent", "cursor"}, {"gemini-cli", "gemini"}, {"grok-build", "grok"},
    {"copilot-cli", "copilot"}, {"cascade", "windsurf"}, {"kilocode", "kilo"},
    {"kilo-code", "kilo"}, {"droid", "factory"}, {"factory-droid", "factory"},
    {"qwen-code", "qwen"}, {"buddy", "codebuddy"}, {"devin-cli", "devin"},
    {"kimi-code", "kimi"}, {"vibe", "mistral"}, {"mistral-vibe", "mistral"},
};

// Lists the plain keys as well as their aliases, since agent_mode_key makes this single lookup. An
// agent without a row, such as codex, has no mode key.
constexpr AliasRow<std::string_view> mode_key_aliases[] = {
    {"grok", "grok"}, {"grok-build", "grok"}, {"kilo", "kilo"}, {"kilocode", "kilo"},
    {"kilo-code", "kilo"}, {"cline", "cline"}, {"windsurf", "windsurf"},
    {"cascade", "windsurf"}, {"opencode", "opencode"}, {"antigravity", "antigravity"},
};

// The table is taken by reference so that its length N is known and the scan covers each row.
template <typename Value, std::size_t N>
std::optional<Value> lookup(const AliasRow<Value> (&rows)[N], std::string_view id) {
  for (const auto& row : rows) {
    if (row.alias == id) return row.value;
  }
  return std::nullopt;
}

// The bounds match the alias tables: pi is the shortest alias with 2 bytes and claude-jetbrains
// the longest with 16. A longer alias added to kind_aliases or command_aliases would be turned
// away here before the lookup unless the upper bound grows with it.
bool matchable_length(std::string_view id) { return id.size() >= 2 && id.size() <= 16; }

}  // namespace

// Gives a new string, so functions that return a view must take it from a table row and not from
// this result.
std::string normalise_id(std::string_view id) { return text::ascii_lower(text::trim(id)); }

namespace agent_kind {
AgentKind parse(std::string_view id) {
  const std::string n = normalise_id(id);
  if (!matchable_length(n)) return AgentKind::other;
  return lookup(kind_aliases, n).value_or(AgentKind::other);
}

std::string_view canonical_id(AgentKind kind) { return kind_ids[static_cast<std::size_t>(kind)]; }
}  // namespace agent_kind

namespace command {
CommandAgent agent_from_alias(std::string_view id) {
  const std::string n = normalise_id(id);
  if (!matchable_length(n)) return CommandAgent::other;
  return lookup(command_aliases, n).value_or(CommandAgent::other);
}

std::string_view agent_id(CommandAgent agent) {
  return command_ids[static_cast<std::size_t>(agent)];
}

// Inner blanks are compared as they are, so "full auto" matches with one space but not with two.
std::optional<ApprovalMode> approval_mode(std::string_view word) {
  const std::string n = normalise_id(word);
  if (n == "ask" || n == "ask every time") return ApprovalMode::ask;
  if (n == "smart") return ApprovalMode::smart;
  if (n == "full" || n == "auto" || n == "full auto") return ApprovalMode::full;
  return std::nullopt;
}

// None comes back both for "use default" and for a word that is not known, so the caller cannot
// tell these apart from the result.
std::optional<ApprovalMode> approval_mode_or_default(std::string_view word) {
  if (normalise_id(word) == "use default") return std::nullopt;
  return approval_mode(word);
}

std::optional<std::string_view> agent_mode_key(std::string_view id) {
  return lookup(mode_key_aliases, normalise_id(id));
}

// The agent name is normalised but the mode is merely trimmed, so its case counts: dontAsk matches
// and dontask does not. The accepted modes depend on the agent: bypassPermissions holds for both
// groups, dontAsk for claude and always-approve for grok. Agents outside the two lists give false
// whatever the mode.
bool runs_without_asking(std::string_view agent, std::string_view permission_mode) {
  const std::string a = normalise_id(agent);
  const std::string_view mode = text::trim(permission_mode);
  if (a == "claude" || a == "claude-code" || a == "claude-ide" || a == "claude-desktop") {
    return mode == "dontAsk" || mode == "bypassPermissions";
  }
  if (a == "grok" || a == "grok-build") {
    return mode == "bypassPermissions" || mode == "always-approve";
  }
  return false;
}
}  // namespace command

namespace live {
std::span<const AgentKeyRow> agent_keys() { return keys; }

// Looks among the keys first and then among the aliases, which is why key_aliases need not repeat
// the keys. " Droid " is normalised to droid and gives factory; an unknown id gives an empty view.
std::string_view canonical_agent_key(std::string_view id) {
  const std::string n = normalise_id(id);
  for (const auto& row : keys) {
    if (row.key == n) return row.key;
  }
  return lookup(key_aliases, n).value_or(std::string_view{});
}

// Compares the key as given, without normalising it, so "Codex" and "claude-code" both give an
// empty view. Other spellings have to go through canonical_agent_key first.
std::string_view agent_display_name(std::string_view key) {
  for (const auto& row : keys) {
    if (row.key == key) return row.display_name;
  }
  return {};
}
}  // namespace live

}  // namespace tamboa
