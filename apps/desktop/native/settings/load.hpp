#pragma once
// The one way the desktop program reads its settings: afresh on every call,
// with the one-time migrations written back once, never failing.
#include <atomic>

#include "desktop/native/settings/ui_settings.hpp"

namespace tamboa::settings {

// Whether the last load found the Dorvel window in desk style; read by the
// pointer handling without a lock.
extern std::atomic<bool> DESK_STYLE;

// approvals.json for whenClosed and autoRun, ui.json for the rest; whatever
// is missing or damaged takes its default. A migrated document is written
// back under the file's lock; a missing or unreadable ui.json is never
// created or replaced here.
UiSettings load_ui_settings();

}  // namespace tamboa::settings
