#pragma once
// The pet commands' record, filled from the runtime's blocking pool and
// the window shell, and the native texts handed to the account layer.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/pet/pet_record.hpp"

#include <string>
#include <string_view>

namespace tamboa::app {

// Every Dorvel window that exists, the main one first, leaving out the
// copy whose creation is in progress; the event is queued for the main
// thread and a window gone by then is skipped.
void emit_to_all_dorvel_windows(AppHandle app, std::string_view event, const std::string& payload);

// Makes the record and sets `app.pet`; it lives until the process ends.
// Needs the runtime.
void make_pet_record(AppHandle& app);

}  // namespace tamboa::app
