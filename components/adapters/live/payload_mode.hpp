#pragma once
// A test the command route applies to a payload: whether it carries a
// permission mode or a timestamp, weighed against the caller's environment.
#include "adapters/agent_vocabulary.hpp"
#include "platform/json_text.hpp"

namespace tamboa::live {

// `claude_project`: the caller's environment names a Claude project folder;
// `vscode_process`: it names a VS Code process.
bool payload_mode_or_timestamp(CommandAgent agent, const json_text::Json& payload,
                               bool claude_project, bool vscode_process);

}  // namespace tamboa::live
