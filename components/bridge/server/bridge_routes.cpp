/*
 * Builds the route table: each entry pairs a handler with a gate that judges the request's head
 * before the body is read. Handlers share ownership of the BridgeState, while the gates carry only
 * a copy of the token. Refusals are plain status codes with empty bodies.
 */
#include "bridge/server/bridge_routes.hpp"

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/hook_claude.hpp"
#include "bridge/server/hook_command.hpp"
#include "bridge/server/hook_reply_body.hpp"
#include "bridge/server/request_gate.hpp"

namespace tamboa::server {
namespace {

// Takes the pointer by value, so the coroutine frame itself keeps the state alive.
runtime::Task<HttpResponse> health_route(std::shared_ptr<BridgeState> bridge, HttpRequest request) {
  co_return health(bridge->token, request);
}

}  // namespace

std::optional<HttpResponse> hook_gate(std::string_view token, const HttpRequest& request) {
  // The peer comes first: a peer that is not loopback gets 403 even with the right token.
  if (!peer_is_loopback(request.peer)) return HttpResponse{403, "", ""};
  if (!authorized(token, request.authorization)) return HttpResponse{401, "", ""};
  return std::nullopt;
}

HeadVerdict hook_head_gate(std::string_view token, const HttpRequest& head) {
  if (auto refused = hook_gate(token, head)) return {HeadVerdict::Kind::refuse, *refused};
  // A default verdict refuses nothing, so the request goes on to its body.
  return {};
}

namespace {

// Without the token the Claude route still answers Grok CLI's hooks, which
// it knows by their body: a short body is read for that.
HeadVerdict claude_head_gate(std::string_view token, const HttpRequest& head) {
  if (!peer_is_loopback(head.peer)) return {HeadVerdict::Kind::refuse, HttpResponse{403, "", ""}};
  // The 401 travels with the small_body verdict instead of ending the request here; a peer that is
  // not loopback is refused outright above.
  if (!authorized(token, head.authorization)) return {HeadVerdict::Kind::small_body, HttpResponse{401, "", ""}};
  return {};
}

HeadVerdict health_head_gate(std::string_view token, const HttpRequest& head) {
  if (!authorized(token, head.authorization)) return {HeadVerdict::Kind::refuse, HttpResponse{401, "", ""}};
  return {};
}

}  // namespace

std::vector<Route> bridge_routes(const std::shared_ptr<BridgeState>& bridge) {
  std::vector<Route> routes;
  // The lambda is no coroutine itself: it passes a copy of the pointer on, so a running request
  // does not depend on the route table for its state.
  routes.push_back({"GET", "/health", [bridge](HttpRequest request) { return health_route(bridge, std::move(request)); },
                    [token = bridge->token](const HttpRequest& head) { return health_head_gate(token, head); }});
  for (auto& route : hook_routes(bridge)) routes.push_back(std::move(route));
  return routes;
}

std::vector<Route> hook_routes(const std::shared_ptr<BridgeState>& bridge) {
  std::vector<Route> routes;
  routes.push_back({"POST", "/hook/command",
                    [bridge](HttpRequest request) { return hook_command(bridge, std::move(request)); },
                    [token = bridge->token](const HttpRequest& head) { return hook_head_gate(token, head); }});
  // Differs from the command route in its gate: a missing token leads to small_body here and to
  // refusal there.
  routes.push_back({"POST", "/hook/claude",
                    [bridge](HttpRequest request) { return hook_claude(bridge, std::move(request)); },
                    [token = bridge->token](const HttpRequest& head) { return claude_head_gate(token, head); }});
  return routes;
}

}  // namespace tamboa::server
