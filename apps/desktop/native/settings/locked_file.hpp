#pragma once
// Every rewrite of ui.json and always-allowed.json: one mutex per file in
// the process, so threads take turns without ever waiting on the advisory
// lock, then the locked read-change-write of the platform (a temporary file
// renamed over the old one; an unreadable file moved aside and logged).
// A file kept as a symbolic link is written through to the user's file it
// leads to; a link that cannot be is refused and logged.
#include <functional>
#include <optional>
#include <string>

#include "platform/files.hpp"

namespace tamboa::settings {

using StateUpdate = std::function<platform::StateChange(const std::optional<std::string>& current)>;

platform::StateResult update_locked(const std::string& path, const StateUpdate& change,
                                    const platform::StateFileOptions& options = {});

}  // namespace tamboa::settings
