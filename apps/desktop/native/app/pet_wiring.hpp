#pragma once
// The pet commands' record, filled from the runtime's blocking pool and
// the window shell, and the native texts handed to the account layer.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/pet/pet_record.hpp"

#include <string>
#include <string_view>

namespace tamboa::app {

// Makes the record and sets `app.pet`; it lives until the process ends.
// Needs the runtime.
void make_pet_record(AppHandle& app);

}  // namespace tamboa::app
