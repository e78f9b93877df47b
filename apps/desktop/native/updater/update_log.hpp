#pragma once
// The updater's "update step=<step>" lines in dorvel.log.
#include <string_view>

namespace tamboa::updater {

void log_step(std::string_view step);

}  // namespace tamboa::updater
