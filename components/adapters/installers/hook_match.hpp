#pragma once
// Whether a command, a file text or a JSON hook entry is the program's own.
// Every decision to change or remove something in an agent's file goes
// through these tests, so that a hook somebody else wrote is never touched
// and every form an earlier version wrote is found again.
#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace tamboa::hook_match {

// A command (or a whole file text) that runs the program as a hook.
bool is_own_hook_command(std::string_view text);

// Names one of the program's files or its install folder; no hook-mode
// marker needed.
bool names_program_file(std::string_view text);

// A JSON hook entry object the program wrote.
bool is_own_hook_entry(const nlohmann::ordered_json& entry);

// An entry of the older request form Claude's settings once had: the
// "X-Tam-Boa: claude-code" header, or a url to 127.0.0.1 with "/hook".
bool is_old_request_entry(const nlohmann::ordered_json& entry);

// An "env" object whose TAM_BOA_HOOK is not blank: with it a plain path to
// one of the program's files selects hook mode.
bool has_hook_env(const nlohmann::ordered_json& entry);

}  // namespace tamboa::hook_match
