/*
 * Turns the installers' paths and results into plain texts and yes/no answers. Failures fold into
 * none or false, so the reason for one is dropped here.
 */
#include "desktop/native/connect/hook_pause.hpp"

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/grok_compat.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/hook_removal.hpp"
#include "bridge/diag/config_dir.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::connect {
namespace {

// 16 MiB: 16 * 1,048,576 = 16,777,216 bytes.
constexpr std::size_t agent_file_limit = 16u << 20;

}  // namespace

std::optional<std::string> pause_config_path(AgentKind agent) {
  const auto path = profile::config_path(agent);
  if (!path) return std::nullopt;
  return path->string();
}

std::optional<std::string> pause_other_location(const std::string& path) {
  const auto other = install::grok_other_location(path);
  if (!other) return std::nullopt;
  return other->string();
}

bool pause_has_own_hooks(const std::string& path) {
  const auto read = platform::read_regular_file(
      path, {.limit = agent_file_limit, .follow_link = true, .own_user_only = true});
  // A read error answers no, just like a file without our hooks.
  return read.error == 0 && hook_match::is_own_hook_command(read.bytes);
}

bool pause_remove_own_hooks(const std::string& path) {
  const auto config = diag::config_dir();
  // Without the configuration folder there is no place for the backup, so the file stays
  // untouched.
  if (!config) return false;
  const auto removed = hook_match::remove_own_hooks(path, *config);
  // False covers both a failed removal and a file that needed no change.
  return removed && *removed;
}

}  // namespace tamboa::connect
