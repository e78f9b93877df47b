#pragma once
// The body the hook program posts to /hook/command: the agent as the hook
// names it, the agent's payload unchanged, and two facts of the hook's
// environment.
#include <string>
#include <string_view>
#include <variant>

#include "platform/json_text.hpp"

// Holds a JSON value, so the whole type is needed here.
#include <nlohmann/json.hpp>

namespace tamboa::server {

struct HookEnvBody {
  bool claude_project_dir = false;  // CLAUDE_PROJECT_DIR was set and not blank
  bool vscode_pid = false;          // VSCODE_PID was set and not blank
};

struct CommandBody {
  std::string agent;
  json_text::Json payload;  // null when absent
  HookEnvBody caller_env;
};

// Why a body was refused; never shown to anyone.
struct BodyError {
  std::string message;
};

// Each record is an object (other member names skipped, none twice) or an
// array of its values in member order; `agent` is required, a flag must be
// a boolean, and only white space may follow the value.
std::variant<CommandBody, BodyError> parse_command_body(std::string_view body);

}  // namespace tamboa::server
