#pragma once
// The relay's record with its seams filled from the running bridge, the
// account service's address and the file manager.
#include "desktop/native/app/app_handle.hpp"

namespace tamboa::app {

void make_relay(AppHandle& app);

}  // namespace tamboa::app
