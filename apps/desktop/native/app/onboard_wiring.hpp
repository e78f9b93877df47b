#pragma once
// The onboarding commands' record over the application's card list and
// blocking pool, with its window seams done on the main thread.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/onboard/onboarding.hpp"

namespace tamboa::app {

onboard::OnboardSeams shell_onboard_seams(AppHandle app);

// Makes the record and sets `app.onboarding`; it lives until the process
// ends. Needs the runtime.
void make_onboarding(AppHandle& app);

}  // namespace tamboa::app
