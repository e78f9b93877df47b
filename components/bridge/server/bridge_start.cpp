/*
 * Brings the bridge up in a fixed order: bind the port, build the shared state, choose the routes,
 * then spawn the tasks. The caller gets the state and the trigger; the listener is shared by the
 * serving task and the one that closes it on shutdown.
 */
#include "bridge/server/bridge_start.hpp"

#include "bridge/server/page_liveness.hpp"
#include "bridge/server/session_watchers.hpp"

namespace tamboa::server {
namespace {

// serve works on a reference, so this frame holds the pointer that keeps the listener alive
// meanwhile.
runtime::Task<void> serve_listener(std::shared_ptr<HttpListener> listener, std::vector<Route> routes,
                                   HttpLimits limits) {
  co_await serve(*listener, std::move(routes), limits);
}

// Owns the signal, since shutdown_signal only borrows it across its wait.
runtime::Task<void> close_on_shutdown(std::shared_ptr<HttpListener> listener, ShutdownSignal signal) {
  co_await shutdown_signal(signal);
  listener->close();
}

}  // namespace

// The received value is ignored: a fired and a dropped trigger both end the wait.
runtime::Task<void> shutdown_signal(ShutdownSignal& signal) { (void)co_await signal.receive(); }

std::variant<BridgeHandle, BindError> start(runtime::Runtime& runtime, const BridgeConfig& config,
                                            ServeOptions serve_options) {
  auto bound = bind_loopback(runtime.executor(), config.port);
  if (auto* error = std::get_if<BindError>(&bound)) return std::move(*error);
  auto listener = std::make_shared<HttpListener>(std::move(std::get<HttpListener>(bound)));

  // Takes the port from the listener, not from the configuration: with 0 configured, only the
  // listener knows the number.
  auto bridge = make_bridge_state(config, runtime.executor(), runtime.blocking_executor(), listener->port());
  auto [sender, signal] = runtime::reply_slot<bool>(runtime.executor(), true);
  auto routes = serve_options.routes ? serve_options.routes(bridge) : bridge_routes(bridge);

  start_grok_idle_watch(bridge);
  start_cursor_follower(bridge);
  runtime::spawn(runtime.executor(), page_watchdog(bridge));
  runtime::spawn(runtime.executor(), close_on_shutdown(listener, std::move(signal)));
  runtime::spawn(listener->executor(), serve_listener(listener, std::move(routes), serve_options.limits));
  return BridgeHandle{std::move(bridge), ShutdownTrigger(std::move(sender))};
}

}  // namespace tamboa::server
