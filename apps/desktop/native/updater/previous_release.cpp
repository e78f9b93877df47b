#include "desktop/native/updater/previous_release.hpp"

namespace tamboa::updater {

// Keeps nothing: no release is recorded as installed in this build.
void keep_previous_release(const std::filesystem::path&) {}

}  // namespace tamboa::updater
