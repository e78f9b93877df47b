#include "desktop/native/updater/relaunch.hpp"

namespace tamboa::updater {

// Starts no copy: there is never a staged update to install in this build.
std::optional<std::string> relaunch() { return "upd.fail"; }

}  // namespace tamboa::updater
