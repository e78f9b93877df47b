#pragma once
// The record the agent-connection commands work through: the application's
// slots they read (the running bridge for restart rows, the bridge's
// credentials for readiness, the bridge notice), the blocking pool, the
// event seam to the windows and the options that tests shorten. Made once
// by the application run; fresh in each test.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/installers/codex_trust.hpp"
#include "bridge/config/stored_bridge.hpp"
#include "bridge/server/bridge_start.hpp"
#include "desktop/native/connect/detect.hpp"
#include "platform/runtime/slot.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::connect {

struct ConnectSeams {
  // Sends the event with its JSON payload to every window of the
  // application; failures are ignored. Unset: nothing is sent.
  std::function<void(std::string_view event, const std::string& payload)> emit_all;
};

struct ConnectOptions {
  // The detection's child limit and the program the hook commands name.
  detect::DetectOptions detect{};
  install::CodexTrustOptions codex_trust{};
};

struct Connection {
  runtime::Slot<std::optional<server::BridgeHandle>>& running_bridge;
  runtime::Slot<config::StoredBridge>& credentials;
  runtime::Slot<std::optional<std::string>>& bridge_notice;
  runtime::Executor blocking;
  ConnectSeams seams{};
  ConnectOptions options{};
};

// Sends `agent-connect-step` {"agent": raw id, "step": word}.
void emit_connect_step(const Connection& connection, std::string_view agent, std::string_view step);

}  // namespace tamboa::connect
