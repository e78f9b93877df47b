#pragma once
#include <optional>
#include <string>

namespace tamboa::hook_mode {

// An environment variable's text; none when unset or not valid UTF-8, so a
// broken value never reaches a request or a log line.
std::optional<std::string> env_text(const char* name);

}  // namespace tamboa::hook_mode
