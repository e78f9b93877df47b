#pragma once
// The markers in the `updates` folder that hand a staged update to the
// next start: `install-on-restart` (install it), `install-deferred` (an
// install that failed and was put off) and `announce-queued` (the page's
// notice of that).
#include "desktop/native/updater/update_settings.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace tamboa::updater {

// Re-verifies the staged package and writes `install-on-restart`; refuses
// while a card is open. None on success, else the refusal text in the
// current language.
std::optional<std::string> stage_install(const UpdateSettings& settings, const std::filesystem::path& config,
                                         bool card_open);

std::filesystem::path install_on_restart_path(const std::filesystem::path& config);

// Removes `install-on-restart` when present; the "upd.fail" text only when
// it is there and cannot be removed.
std::optional<std::string> clear_install_on_restart(const std::filesystem::path& config);

// The same for `install-deferred`.
std::optional<std::string> take_install_deferred(const std::filesystem::path& config);

// Removes `announce-queued`; true when it was there and is gone now.
bool take_announce(const std::filesystem::path& config);

}  // namespace tamboa::updater
