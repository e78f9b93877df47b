#pragma once
// Grok's two hook files (the program's hooks/tam-boa.json and a marked
// block in config.toml) and Grok's list of hooks not to run, which the
// program keeps in step with its own hooks in Claude's settings so that
// Grok does not run them a second time.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tamboa::install {

// config.toml gives hooks/tam-boa.json beside it, tam-boa.json gives the
// config.toml above its folder (names compared without regard to ASCII
// case); anything else none. Only builds a path.
std::optional<std::filesystem::path> grok_other_location(const std::filesystem::path& grok_file);

// Puts a "global/settings:<event>[g].hooks[h]" line on Grok's
// disabled-hooks list for each of the program's entries in the Claude
// settings text, takes off the lines it put there before and no longer
// needs, and records what it wanted in grok-disabled-compat.txt of the
// configuration folder. Lines others put there are never touched.
void grok_compat(std::string_view claude_settings_text, const std::filesystem::path& config_dir);

}  // namespace tamboa::install
