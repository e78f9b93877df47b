#pragma once
// The settings document as the pages read it: one compact JSON object whose
// keys keep the record's order.
#include "desktop/native/settings/ui_settings.hpp"

#include <string>

namespace tamboa::settings {

// The record as written for the pages. "general" carries "checkUpdates"
// (true when the file holds no boolean there, as the updater counts it).
std::string settings_view_json(const UiSettings& settings);

}  // namespace tamboa::settings
