#pragma once
// The routes the bridge serves. Each handler gets the shared BridgeState
// with the request.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "bridge/server/http_server.hpp"

namespace tamboa::server {

struct BridgeState;

using RouteMaker = std::function<std::vector<Route>(const std::shared_ptr<BridgeState>&)>;

// The gate both hook routes pass before they look at the body: 403 for a
// peer that is not loopback, 401 without the token; none when it passes.
std::optional<HttpResponse> hook_gate(std::string_view token, const HttpRequest& request);

// The same gate on the head alone, before any body is read.
HeadVerdict hook_head_gate(std::string_view token, const HttpRequest& head);

// GET /health, then the hook routes.
std::vector<Route> bridge_routes(const std::shared_ptr<BridgeState>& bridge);

// POST /hook/command, then POST /hook/claude.
std::vector<Route> hook_routes(const std::shared_ptr<BridgeState>& bridge);

}  // namespace tamboa::server
