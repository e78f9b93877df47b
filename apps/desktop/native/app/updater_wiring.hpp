#pragma once
// The updater's record with its seams filled from the window shell, the
// card list, the tray and the exit bookkeeping.
#include "desktop/native/app/app_handle.hpp"

#include <string>
#include <vector>

namespace tamboa::app {

// Makes the record with the build's settings; `started_with` is the
// program's argument list, its name first.
void make_updater(AppHandle& app, std::vector<std::string> started_with);

}  // namespace tamboa::app
