#pragma once
// bridge.json at start-up: loaded or made with a fresh token, restricted to
// the current user, and given the port the bridge really bound. The hook
// program reads the same file at every run.
#include "bridge/config/error.hpp"
#include "bridge/config/stored_bridge.hpp"
#include "desktop/native/app/bridge_notice.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace tamboa::app {

enum class CredentialsSource : std::uint8_t {
  existing,  // read as it was
  created,   // there was none
  replaced,  // it was damaged: moved aside and made anew
};

struct LoadedCredentials {
  config::StoredBridge stored;
  CredentialsSource source = CredentialsSource::existing;
};

// Creates the folder (0700). A missing file is made with port 0 and a new
// token. A file that cannot be read, is not a bridge record or holds a bad
// token is moved aside to bridge.json.bad (logged in dorvel.log) and made
// anew, so one bad file cannot keep the bridge down for good. Fails when the
// folder cannot be made, the bad file cannot be moved or the new one cannot
// be written.
config::Result<LoadedCredentials> load_bridge_credentials(const std::filesystem::path& config);

// Lets only the current user reach bridge.json; on failure the notice asks
// for err.lockSettings.
void lock_bridge_file(const std::filesystem::path& config, StartupNotice& notice);

// Writes the port into bridge.json, keeping the token the file holds now.
[[nodiscard]] config::Status save_bound_port(const std::filesystem::path& config, std::uint16_t port);

// Whether the agents' hook entries still reach the bridge after a port
// change (check_hook_endpoint in the program).
using EndpointCheck = std::function<bool()>;

// For a bound port other than the stored one: saves it, restricts the file
// again and, when the stored port was not 0 and the agents' entries could
// not follow, raises err.newPort. The error is the save's.
[[nodiscard]] config::Status record_bound_port(const std::filesystem::path& config, std::uint16_t stored_port,
                                               std::uint16_t bound_port, StartupNotice& notice,
                                               const EndpointCheck& endpoint_ok);

}  // namespace tamboa::app
