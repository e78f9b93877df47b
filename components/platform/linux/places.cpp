/*
 * Finds the per-user base folders for configuration and data from the environment: the XDG
 * variable first, then a fixed folder below HOME.
 */
#include "platform/places.hpp"

#include <cstdlib>

namespace tamboa::platform {
namespace {

std::optional<std::filesystem::path> absolute_folder(const char* name) {
  const char* value = std::getenv(name);
  // An empty or relative value counts as unset, so the caller falls through to its next choice.
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> config_base() {
  if (auto xdg = absolute_folder("XDG_CONFIG_HOME")) return xdg;
  if (auto home = absolute_folder("HOME")) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> data_base() {
  if (auto xdg = absolute_folder("XDG_DATA_HOME")) return xdg;
  if (auto home = absolute_folder("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace tamboa::platform
