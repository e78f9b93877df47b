#pragma once
// What the bridge host runs beside the bridge: the page's heartbeat, the
// automatic answer to every new card, and the routes only benchmarks use.
#include <chrono>
#include <memory>
#include <vector>

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/http_server.hpp"
#include "bridge/server/waiting_requests.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::bridge_host {

// Reports the page alive every second, as the Dorvel page does.
runtime::Task<void> keep_page_alive(std::weak_ptr<server::BridgeState> bridge);

// Answers each card once a card list shows it, `delay` after it showed
// (one card after the other).
runtime::Task<void> resolve_every_card(std::shared_ptr<server::BridgeState> bridge,
                                       runtime::Listener<std::vector<Card>> cards, server::Reply reply,
                                       std::chrono::milliseconds delay);

// POST /bench/notify: a notification the way the command route will take
// one (live update, hook arrival, pass-through reply). POST /bench/wait: a
// card that waits for its answer, released when its hook goes away.
std::vector<server::Route> bench_routes(const std::shared_ptr<server::BridgeState>& bridge);

}  // namespace tamboa::bridge_host
