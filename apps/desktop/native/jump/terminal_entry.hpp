#pragma once
// What the jump reads of term-sessions.json: the entry of a session's
// agent and the terminal identifiers it recorded.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::jump {

// The `sessions` array of the file in the folder; empty when the file is
// missing, unreadable, not JSON or of another shape.
std::vector<nlohmann::json> read_term_sessions(const std::filesystem::path& folder);

// The agent key a name stands for ("Claude Code", "claude-code" and
// "claude" all give "claude"); empty for a name the vocabulary lacks.
std::string agent_key_of(std::string_view name);

// Whether an entry's agent names the same agent as the request's: by
// kind when both are known, else as trimmed text in any ASCII case.
bool same_agent(std::string_view entry_agent, std::string_view request_agent);

// The entry to drive: of the entries naming the agent, the newest whose
// `sessionId` is the given one, else the newest. None when no entry names
// the agent.
std::optional<nlohmann::json> pick_entry(const std::vector<nlohmann::json>& sessions, std::string_view agent,
                                         std::string_view session_id);

struct TerminalIds {
  std::optional<std::string> tmux_pane{}, wezterm_pane{}, kitty_window_id{}, kitty_listen_on{}, zellij_pane_id{},
      iterm_session_id{};
  bool operator==(const TerminalIds&) const = default;
};

// The identifiers of the entry's `term` object; a value that is not a
// text counts as absent.
TerminalIds terminal_ids(const nlohmann::json& entry);

// 1 to 128 characters, each an ASCII letter or digit or one of %-./:@_,
// and never starting with "-" (a tool would read it as an option).
bool usable_identifier(std::string_view id);

}  // namespace tamboa::jump
