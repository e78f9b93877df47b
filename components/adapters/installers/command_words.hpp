#pragma once
// The small text helpers every hook writer shares: the agent words that end
// a hook command, the per-event command, the bare-program test, the command
// text of a JSON hook entry, the plain entry and the split of a quoted
// program from its arguments. Pure functions that never fail.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"

namespace tamboa::profile {

// The word after "-e" that names a kind to the hook program: its id,
// except codex for codex-app, cursor for cursor-cli and claude for the two
// other Claude kinds.
std::string_view agent_word(AgentKind kind);

// One of the 24 words that name an agent to the hook program, ASCII case
// ignored ("CODEX" is one, "codex-app" is not).
bool is_agent_word(std::string_view word);

// The words of a text split at runs of Unicode white space.
std::vector<std::string> split_words(std::string_view text);

// The text without the white space at its end; the start stays.
std::string_view trim_end(std::string_view text);

// The lines of a text (LF or CRLF), each trimmed, blank ones left out.
std::vector<std::string_view> trimmed_lines(std::string_view text);

// The program a command runs: the quoted first word without its quotes,
// else the first word; a leading PowerShell "&" is passed over.
std::string_view command_executable(std::string_view command);

// The hook command followed by a blank and the event word; an event word
// already at the end is not repeated, and an earlier event left after the
// agent word is replaced.
std::string command_with_event(std::string_view command, std::string_view event);

// One program path that needs no quoting and no shell: not empty, no "~"
// in front, no blank and none of $ & ; < > |.
bool is_bare_program(std::string_view command);

// The entry's text members command, commandWindows, bash, powershell,
// windows and exec, then the texts of its args list, joined by blanks.
std::string entry_command_text(const nlohmann::ordered_json& entry);

// {"command": <command of the event>, "timeout": <timeout>, "type": "command"}.
nlohmann::ordered_json plain_entry(std::string_view command, std::string_view event, long long timeout);

// The entry of a command taken as it is, in the split form when the
// program is double-quoted: {"args", "command": <program>, "timeout",
// "type": "command"}, else {"command", "timeout", "type"}.
nlohmann::ordered_json split_entry(std::string_view command, long long timeout);

}  // namespace tamboa::profile

namespace tamboa::install {

struct QuotedCommand {
  std::string program;
  std::vector<std::string> args;  // at least one
};

// A command that begins with a double-quoted program and has at least one
// word after it; no other quoting or escaping is honoured.
std::optional<QuotedCommand> first_token(std::string_view command);

// The program and arguments of a hook command as the command builder
// writes it: a double-quoted program (first_token), or a program in POSIX
// single quotes with '\'' for an apostrophe, followed by at least one word.
std::optional<QuotedCommand> split_quoted_program(std::string_view command);

}  // namespace tamboa::install
