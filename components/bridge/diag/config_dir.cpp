/*
 * Works out the configuration and log folders from the environment and keeps no state between
 * calls. An explicit variable wins over the derived location, and log_dir builds on config_dir
 * when it has no variable of its own.
 */
#include "bridge/diag/config_dir.hpp"

#include "platform/files.hpp"
#include "platform/places.hpp"

#include <cstdlib>

namespace tamboa::diag {
namespace {

// Set and not empty.
std::optional<std::string_view> env(const char* name) {
  // The view returned points into the environment itself, so callers copy it into a path at once.
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string_view(value);
}

std::optional<std::filesystem::path> absolute_only(std::filesystem::path p) {
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

}  // namespace

std::optional<std::filesystem::path> config_dir() {
  // A relative value gives nothing at all; it does not fall through to the platform's base.
  if (auto dir = env("TAM_BOA_CONFIG_DIR")) return absolute_only(std::filesystem::path(*dir));
  if (auto base = platform::config_base()) return *base / "TamBoa";
  return std::nullopt;
}

std::optional<std::filesystem::path> log_dir() {
  if (auto dir = env("TAM_BOA_LOG_DIR")) return absolute_only(std::filesystem::path(*dir));
  // With TAM_BOA_CONFIG_DIR set to /x and no log variable, this gives /x/logs.
  if (auto config = config_dir()) return *config / "logs";
  return std::nullopt;
}

std::error_code create_private_dirs(const std::filesystem::path& folder) {
  return platform::create_private_dirs(folder.string());
}

bool is_drive_f_path(std::optional<std::string_view> text) {
  // The three characters tested are ASCII, so bytes stand for characters.
  if (!text || text->size() < 3) return false;
  const std::string_view t = *text;
  return (t[0] == 'f' || t[0] == 'F') && t[1] == ':' && (t[2] == '\\' || t[2] == '/');
}

}  // namespace tamboa::diag
