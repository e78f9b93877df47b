#pragma once
// A planned change of an agent's file as the pages see it: the paths as
// texts, the diff and its digest, the warnings and the refusal filtered for
// the user; the new texts stay inside the installers.
#include <optional>
#include <string>
#include <vector>

#include "adapters/installers/hook_preview.hpp"
#include "adapters/installers/profile_error.hpp"

namespace tamboa::connect {

struct PreviewReply {
  std::string settingsPath;
  std::string backupPath;
  std::string diff;
  std::string diffHash;
  std::vector<std::string> warnings;
  bool blocked = false;
  std::optional<std::string> blockedReason;
};

PreviewReply preview_reply_from_preview(const profile::HookPreview& preview);

// Compact, members in the order settingsPath, backupPath, diff, diffHash,
// warnings, blocked, blockedReason (null when not blocked).
std::string hook_preview_serialize(const PreviewReply& reply);

// The error's fixed English text.
std::string profile_error_text(const profile::ProfileError& error);

}  // namespace tamboa::connect
