#pragma once
// Taking the program's hooks out of one agent file, from the file alone:
// every form the writers produce or an older version wrote goes, and
// everything else stays as it was. The changed file is backed up first, so
// a removal can itself be restored. Whatever removal does not understand
// (a file it cannot parse, a script that also runs something else) it
// leaves untouched.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <vector>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/profile_error.hpp"

namespace tamboa::hook_match {

// A hook entry in any form the program writes: the own-entry test, or the
// command text joined from command, exec and args (Copilot, VS Code,
// Claude's split form), or an own entry as its "action" (Kiro).
bool is_own_written_entry(const nlohmann::ordered_json& entry);

// Removes the program's entries, hook groups left without entries, members
// named "tam-boa", and lists and objects that this removal left empty.
// Answers whether anything was removed.
bool strip_json_hooks(nlohmann::ordered_json& value);

// Answers whether the file was rewritten or removed.
profile::ProfileResult<bool> remove_own_hooks(const std::filesystem::path& path,
                                              const std::filesystem::path& config_dir);

struct KindRemoval {
  std::optional<profile::ProfileError> error;  // the first file that could not be changed
  bool changed = false;                        // some file was rewritten or removed
  std::vector<std::filesystem::path> kept;     // files that still carry the program's hook
};

// Every file of one agent: the file given, Grok's other location, Cline's
// plugin and its five per-event scripts. Files whose removal fails or that
// removal does not understand are listed in `kept` when they still carry
// the program's hook, so the caller never reports them as cleaned.
KindRemoval remove_kind_hooks(AgentKind kind, const std::filesystem::path& file,
                              const std::filesystem::path& config_dir);

}  // namespace tamboa::hook_match
