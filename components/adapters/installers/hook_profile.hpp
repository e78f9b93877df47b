#pragma once
// The one frame every change of an agent's configuration goes through:
// plan (read the files, let the kind's writer compute the new text,
// describe it as a preview with a line diff and its digest; nothing is
// written), apply (plan again and write only when the digest is the one
// the user saw), and restore (the newest backup back, or a created file
// removed). With the test-folder flag every target must first pass the
// test-folder guard.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/installers/agent_json.hpp"
#include "adapters/installers/hook_preview.hpp"
#include "adapters/installers/profile_error.hpp"

namespace tamboa::profile {

// Where the frame keeps what it needs besides the agent's own files.
struct ProfilePlace {
  std::filesystem::path config_dir;  // backups live in its "backups" folder
};

// A missing file is the empty text; an unreadable or non-UTF-8 one a file
// error.
ProfileResult<std::string> read_text(const std::filesystem::path& path);

struct JsonFile {
  std::string text;
  Document document;  // the empty object for a missing or blank file
};
ProfileResult<JsonFile> read_json(const std::filesystem::path& path);

// A blank command means "tamboa-hook <agent word>".
std::string effective_command(AgentKind kind, std::string_view command);

ProfileResult<HookPreview> plan(AgentKind kind, const std::filesystem::path& path, std::string_view command,
                                bool test_folder, const ProfilePlace& place);

// Answers the backup (or created marker) written for the agent file.
ProfileResult<std::filesystem::path> apply(AgentKind kind, const std::filesystem::path& path,
                                           std::string_view diff_hash, std::string_view command, bool test_folder,
                                           const ProfilePlace& place);

// Answers the backup or marker it used.
ProfileResult<std::filesystem::path> restore(const std::filesystem::path& path, bool test_folder,
                                             const ProfilePlace& place);

// An old file of the program's that is to go: none (missing, blank or not
// the program's), its removal, or a refusal when it also runs something
// else.
installers::Answer<std::optional<FileChange>> plan_leftover_removal(const std::filesystem::path& path);

}  // namespace tamboa::profile
