#include "bridge/server/bridge_routes.hpp"

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/hook_claude.hpp"
#include "bridge/server/hook_command.hpp"
#include "bridge/server/hook_reply_body.hpp"
#include "bridge/server/request_gate.hpp"

namespace tamboa::server {
namespace {

runtime::Task<HttpResponse> health_route(std::shared_ptr<BridgeState> bridge, HttpRequest request) {
  co_return health(bridge->token, request);
}

}  // namespace

std::optional<HttpResponse> hook_gate(std::string_view token, const HttpRequest& request) {
  if (!peer_is_loopback(request.peer)) return HttpResponse{403, "", ""};
  if (!authorized(token, request.authorization)) return HttpResponse{401, "", ""};
  return std::nullopt;
}

std::vector<Route> bridge_routes(const std::shared_ptr<BridgeState>& bridge) {
  std::vector<Route> routes;
  routes.push_back({"GET", "/health", [bridge](HttpRequest request) { return health_route(bridge, std::move(request)); }});
  for (auto& route : hook_routes(bridge)) routes.push_back(std::move(route));
  return routes;
}

std::vector<Route> hook_routes(const std::shared_ptr<BridgeState>& bridge) {
  std::vector<Route> routes;
  routes.push_back(
      {"POST", "/hook/command", [bridge](HttpRequest request) { return hook_command(bridge, std::move(request)); }});
  routes.push_back(
      {"POST", "/hook/claude", [bridge](HttpRequest request) { return hook_claude(bridge, std::move(request)); }});
  return routes;
}

}  // namespace tamboa::server
