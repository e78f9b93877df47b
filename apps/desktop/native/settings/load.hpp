#pragma once
// The one way the desktop program reads its settings: afresh on every call,
// with the one-time migrations written back once, never failing.
#include "desktop/native/settings/ui_settings.hpp"

namespace tamboa::settings {

// approvals.json for whenClosed and autoRun, ui.json for the rest; whatever
// is missing or damaged takes its default. A migrated document is written
// back under the file's lock; a missing or unreadable ui.json is never
// created or replaced here.
UiSettings load_ui_settings();

}  // namespace tamboa::settings
