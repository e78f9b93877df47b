#pragma once
// The plan of one agent configuration change, as a preview shows it and an
// apply recomputes it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tamboa::profile {

// A further file of the same agent; the empty text removes the file.
struct FileChange {
  std::filesystem::path path;
  std::string new_text;
};

struct HookPreview {
  std::filesystem::path settingsPath;
  std::filesystem::path backupPath;
  std::string diff;      // empty when blocked
  std::string diffHash;  // SHA-256 of diff
  std::vector<std::string> warnings;
  std::string new_text;                // empty when blocked
  std::vector<FileChange> further;     // empty when blocked
  std::optional<std::string> blockedReason;
  bool blocked = false;
};

}  // namespace tamboa::profile
