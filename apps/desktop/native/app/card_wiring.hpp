#pragma once
// The card commands' record, filled from the runtime's blocking pool, the
// configuration folder, the desktop's web page opener, the card window and
// the pet events sender.
#include "desktop/native/app/app_handle.hpp"

namespace tamboa::app {

// Makes the record and sets `app.card`; it lives until the process ends.
// Needs the runtime.
void make_card_record(AppHandle& app);

}  // namespace tamboa::app
