#pragma once
// Starting the bridge: the loopback listener, the shared state and the
// bridge's tasks (the two watchers, the page watchdog and the server, in
// that order). The desktop keeps the handle for the life of the program.
//
//   auto started = server::start(runtime, {.token = token, .agent_modes = modes, .port = stored});
//   if (auto* error = std::get_if<server::BindError>(&started)) ... // retry with port 0
//   auto& handle = std::get<server::BridgeHandle>(started);
//   // handle.bridge->port is the port actually bound
#include <memory>
#include <optional>
#include <variant>

#include "bridge/server/bridge_routes.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/http_server.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

// The receiving end of the shutdown trigger.
using ShutdownSignal = runtime::ReplyReceiver<bool>;

// Single use: firing it, or dropping it, makes the server stop accepting;
// requests in progress finish.
class ShutdownTrigger {
 public:
  explicit ShutdownTrigger(runtime::ReplySender<bool> sender) : sender_(std::move(sender)) {}
  void fire() { (void)sender_.send(true); }

 private:
  runtime::ReplySender<bool> sender_;
};

struct BridgeHandle {
  std::shared_ptr<BridgeState> bridge;
  ShutdownTrigger shutdown;
};

// How the server serves; the defaults are the production ones.
struct ServeOptions {
  HttpLimits limits;
  RouteMaker routes;  // bridge_routes when empty
};

// Binds 127.0.0.1 at the configured port (0: the system picks) and starts
// the bridge's tasks on the runtime. A bind or listen failure, or an
// address other than 127.0.0.1, is returned and nothing is started.
std::variant<BridgeHandle, BindError> start(runtime::Runtime& runtime, const BridgeConfig& config,
                                            ServeOptions serve_options = {});

// Completes when the trigger fires or is dropped.
runtime::Task<void> shutdown_signal(ShutdownSignal& signal);

}  // namespace tamboa::server
