#pragma once
// Where the hook program is and the exact command text each agent kind's
// hooks run. The program-folder hook (tam-boa-hook beside the running
// desktop program) is named by its path in the plain form when that path
// is made only of [A-Za-z0-9._/+-]; otherwise a per-user copy is made and
// tried, and a path that no plain form can carry is single-quoted for
// POSIX shells. Claude Code from 2.1.139 gets the double-quoted path;
// Grok gets the bare path (its entries then name the agent through env).
// Linux has no short names: the short form of a path is the path itself.
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/answer.hpp"

namespace tamboa::hookbin {

inline constexpr std::string_view hook_file_name = "tam-boa-hook";

// The English text of "err.shortNames", the one failure of hook_command.
inline constexpr std::string_view no_usable_path =
    "Windows short file names are turned off and Tam Boa's folder name has a space, so this agent couldn't be "
    "connected.";

struct HookProgramOptions {
  // The running desktop program; none: the image of this process.
  std::optional<std::filesystem::path> executable;
  // Claude Code's version; unset: the process-wide probe.
  std::function<std::optional<std::string>()> claude_version;
};

// The path itself (there are no 8.3 names here).
std::string short_path(const std::filesystem::path& path);

// TAM_BOA_HOOK_BIN when set and not empty, else
// <data base>/TamBoa/bin/tam-boa-hook; none without an absolute data base.
std::optional<std::filesystem::path> installed_hook_path();

// Copies the source over the target (mode 0755, replaced whole) unless the
// bytes are equal or the source is missing; failures are silent.
void copy_if_changed(const std::filesystem::path& source, const std::filesystem::path& target);

// Only [A-Za-z0-9._/+-]: safe to stand unquoted in a shell command.
bool plain_path(std::string_view path);

// Single quotes for POSIX shells, an apostrophe as '\''.
std::string shell_quote(std::string_view text);

// The program a hook command of ours runs: the double-quoted path, the
// single-quoted one (an apostrophe written as '\''), else the first word.
std::string command_program(std::string_view command);

// That program is there to run: a regular file this user may execute.
bool command_program_runs(std::string_view command);

// The first usable candidate in order (program-folder short, long, copy
// short, copy long) followed by " -e " and the agent word; a failure when
// none can stand unquoted.
installers::Answer<std::string> command_from_paths(std::string_view agent_word,
                                                   const std::array<std::string, 4>& candidates);

// The command the kind's hooks run now; the error is the "err.shortNames"
// text. Asking may create or refresh the per-user copy.
installers::Answer<std::string> hook_command(AgentKind kind, const HookProgramOptions& options = {});

// The set-up step: the per-user copy is refreshed when the program-folder
// hook cannot be named in the plain form.
void place_hook_program(const HookProgramOptions& options = {});

// The name as a whole word (no ASCII letter or digit on either side)
// replaced, ASCII case ignored, where it is a file name: an occurrence
// that names a folder (a path separator follows within the same path
// word) stays, and so does one already equal to a same-length replacement.
std::string replace_file_name(std::string_view text, std::string_view name, std::string_view replacement);

// The executable rename: an agent file whose hooks run the desktop program
// gets the file name of the command's executable in its place, backed up
// first. Yes only when it wrote the file.
bool hook_exe_for_claude(const std::filesystem::path& file, std::string_view command,
                         const std::filesystem::path& config_dir);

}  // namespace tamboa::hookbin
