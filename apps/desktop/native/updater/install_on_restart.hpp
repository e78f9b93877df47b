#pragma once
// The markers in the `updates` folder that hand a staged update to the
// next start: `install-on-restart` (install it) and `install-deferred` (an
// install that failed and was put off).
#include <filesystem>
#include <optional>
#include <string>

namespace tamboa::updater {

// Re-verifies the staged installer and writes `install-on-restart`;
// refuses while a card is open. None on success, else the failure text.
std::optional<std::string> stage_install(const std::filesystem::path& config, bool card_open);

// Removes `install-on-restart` when present.
void clear_install_on_restart(const std::filesystem::path& config);

// Removes `install-deferred` when present.
void take_install_deferred(const std::filesystem::path& config);

}  // namespace tamboa::updater
