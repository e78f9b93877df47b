#pragma once
// Starting a new copy of the program to install the staged update, and
// quitting this one.
#include <optional>
#include <string>

namespace tamboa::updater {

// None on success, else the failure text.
std::optional<std::string> relaunch();

}  // namespace tamboa::updater
