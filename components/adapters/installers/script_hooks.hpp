#pragma once
// Whole files the program owns: Cline's hook scripts (POSIX shell, or
// PowerShell for a .ps1 name) that pipe the payload into the hook program
// and hand its answer back, and the JavaScript plugins of OpenCode, Kilo
// Code, Amp, Pi and Cline's command-line tool. Each starts with a fixed
// header line; only a file that carries it (or equals what the writer
// produces) is ever replaced or removed whole.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/answer.hpp"
#include "platform/replace_file.hpp"

namespace tamboa::profile {

inline constexpr std::string_view script_file_header =
    "# Tam Boa hook file: Tam Boa replaces or removes this file as a whole.";
inline constexpr std::string_view plugin_file_header =
    "// Tam Boa hook file: Tam Boa replaces or removes this file as a whole.";

// The header line first (or second, after a "#!" line).
bool carries_file_header(std::string_view text);

// A whole file of the program's: it carries the header, or it is exactly
// what the writer produces (without the header) for the command it names,
// a Cline script for its own path or one of the plugins. A file of the
// user's that merely runs the hook is none of these.
bool produced_whole_file(std::string_view text, const std::filesystem::path& file);

// Whether an existing file may be replaced whole: blank, or produced_whole_file.
bool replaceable_whole(std::string_view existing, const std::filesystem::path& file);

enum class PluginForm { module, script };

struct ScriptCommand {
  std::string program;
  std::vector<std::string> args;
};

// The program and its arguments, the event word appended when it is not
// already the last argument.
ScriptCommand split_for_script(std::string_view command, std::string_view event);

// The script for a Cline hook file: PowerShell for a ".ps1" name, else the
// POSIX shell form Cline runs on Linux.
std::string cline_script(const std::filesystem::path& file, std::string_view command, std::string_view event);

// The prelude that starts the hook program (askDorvel), in module or
// script form.
std::string js_plugin(std::string_view command, PluginForm form);

// Cline's command-line plugin file.
std::string cline_cli_plugin_text(std::string_view command);

// The whole new text of a Cline main script or a plugin file, or the
// refusal "<Agent> already has a file that Tam Boa will not replace.".
installers::Answer<std::string> write_script_hook(AgentKind kind, std::string_view existing,
                                                  std::string_view command, const std::filesystem::path& file);

// Whether the kind's file is one the program writes whole (a script or a
// plugin), not a file of the agent's that it edits.
bool writes_whole_file(AgentKind kind);

// How a kind's file is replaced: Cline's shell scripts stay runnable (a
// new one 0755, an existing one keeps its bits plus the owner's x).
platform::ReplaceOptions replace_options_for(AgentKind kind, const std::filesystem::path& file);

}  // namespace tamboa::profile
