#pragma once
// How a hook run learns its agent: "-e <agent>" first on the command line,
// else the TAM_BOA_HOOK variable; then an optional "--source <name>" and a
// hint (an event name) anywhere after it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::hook_mode {

// Whether TAM_BOA_HOOK names one of the agents a hook may be set up for.
bool is_hook_name(std::string_view value);

struct CommandLine {
  std::string agent_text;
  std::optional<std::string> source;
  std::optional<std::string> hint;
};

enum class Entry { silent_exit, run };

// The entry rule of the program: run only for "-e" or a non-blank variable.
Entry entry_rule(const std::vector<std::string>& args, const char* hook_env);

// Nothing when the variable names an unknown agent (the run then ends
// silently); `args` excludes the program path.
std::optional<CommandLine> read_command_line(const std::vector<std::string>& args, const char* hook_env);

// A source name is kept trimmed when it has 1 to 64 characters and no NUL, LF or CR.
std::optional<std::string> usable_source(std::string_view value);

}  // namespace tamboa::hook_mode
