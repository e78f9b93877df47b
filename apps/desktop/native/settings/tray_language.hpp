#pragma once
// The language chosen on the settings and onboarding pages, stored on its
// own in ui.json: only "general"."language" changes.
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::settings {

// Stores the normalised code (one of the 20 languages, else "system"); every
// other key of the document stays. A file that is not a JSON object counts
// as an empty one, a "general" that is no object as an empty object. The
// `err.settingsSave` text when the folder or the file cannot be written.
std::optional<std::string> store_language(std::string_view language);

}  // namespace tamboa::settings
