#pragma once
// The one-time migrations of ui.json, applied in this order to a document
// that is an object. Each says whether it changed the document.
#include "desktop/native/settings/settings_json.hpp"

namespace tamboa::settings {

// M1: an old per-position list with "Full auto" in the cursor slot asks
// every time instead. Runs until "sampleModesMigrated" is true.
bool migrate_sample_modes(Document& document);

// M2: the gemini slot of an old per-position list goes back to the
// default. Runs until "geminiSlotMigrated" is true.
bool migrate_gemini_slot(Document& document);

// M3: "agentModes" becomes an object naming all eleven agents. No marker.
bool migrate_agent_mode_object(Document& document);

// M4: "hideFullscreen" starts off once. Runs until "fullscreenDefault" is
// the integer 2.
bool migrate_fullscreen_default(Document& document);

// M1 to M4 in order; whether any of them changed the document.
bool apply_migrations(Document& document);

}  // namespace tamboa::settings
