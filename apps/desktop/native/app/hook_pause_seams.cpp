/*
 * Adapts the installers' path lookup and the connect module's pause operations to plain strings,
 * and does the test for own hooks itself by reading the file.
 */
#include "desktop/native/app/hook_pause_seams.hpp"

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/hook_match.hpp"
#include "desktop/native/connect/hook_pause.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::app::seams {
namespace {

// 16 times 1,048,576, so 16,777,216 bytes.
constexpr std::size_t agent_file_limit = 16u << 20;

}  // namespace

std::optional<std::string> hook_config_path(AgentKind agent) {
  const auto path = profile::config_path(agent);
  if (!path) return std::nullopt;
  return path->string();
}

std::optional<std::string> grok_other_location(const std::string& path) { return connect::pause_other_location(path); }

bool has_own_hooks(const std::string& path) {
  // A file that cannot be read under these conditions counts as holding no own hooks. A link is
  // followed, so a settings file kept elsewhere is still read.
  const auto read = platform::read_regular_file(
      path, {.limit = agent_file_limit, .follow_link = true, .own_user_only = true});
  return read.error == 0 && hook_match::is_own_hook_command(read.bytes);
}

bool remove_own_hooks(const std::string& path) { return connect::pause_remove_own_hooks(path); }

}  // namespace tamboa::app::seams
