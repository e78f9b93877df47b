#pragma once
// The set-up flag: "setupFinished" in ui.json. It goes from absent or
// false to true only through the onboarding's finish.
#include <filesystem>
#include <optional>
#include <string>

namespace tamboa::onboard {

// ui.json in the folder is a JSON object whose "setupFinished" is the
// boolean true. A missing, unreadable or unparsable file says no.
bool setup_finished(const std::filesystem::path& config_folder);

// The finish's file work, on the blocking pool: the settings loaded and
// saved (so ui.json holds the whole document), then "setupFinished": true
// added, every other member kept. None on success, else the text to show
// ("Settings could not be saved." or "Setup could not be saved.").
std::optional<std::string> onboard_finish_blocking();

}  // namespace tamboa::onboard
