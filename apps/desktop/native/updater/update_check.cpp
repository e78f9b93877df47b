#include "desktop/native/updater/update_check.hpp"

namespace tamboa::updater {

// Starts nothing: releases are not looked up in this build.
void start_update_check() {}

}  // namespace tamboa::updater
