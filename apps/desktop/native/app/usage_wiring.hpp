#pragma once
// The usage meter's record, filled from the runtime's blocking pool, the
// Dorvel windows and the cue player.
#include "desktop/native/app/app_handle.hpp"

namespace tamboa::app {

// Makes the record and sets `app.usage`; it lives until the process ends.
// Needs the runtime.
void make_usage_record(AppHandle& app);

}  // namespace tamboa::app
