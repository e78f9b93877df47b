#include "desktop/native/updater/install_on_restart.hpp"

#include <system_error>

namespace tamboa::updater {

namespace fs = std::filesystem;

// Refuses: no update is ever staged in this build.
std::optional<std::string> stage_install(const fs::path&, bool) { return "upd.fail"; }

void clear_install_on_restart(const fs::path& config) {
  std::error_code ec;
  fs::remove(config / "updates" / "install-on-restart", ec);
}

void take_install_deferred(const fs::path& config) {
  std::error_code ec;
  fs::remove(config / "updates" / "install-deferred", ec);
}

}  // namespace tamboa::updater
