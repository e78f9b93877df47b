#include "desktop/native/connect/hook_pause.hpp"

#include "adapters/installers/grok_compat.hpp"
#include "adapters/installers/hook_removal.hpp"
#include "bridge/diag/config_dir.hpp"

namespace tamboa::connect {

std::optional<std::string> pause_other_location(const std::string& path) {
  const auto other = install::grok_other_location(path);
  if (!other) return std::nullopt;
  return other->string();
}

bool pause_remove_own_hooks(const std::string& path) {
  const auto config = diag::config_dir();
  if (!config) return false;
  const auto removed = hook_match::remove_own_hooks(path, *config);
  return removed && *removed;
}

}  // namespace tamboa::connect
