#pragma once
// POST /hook/claude: Claude Code's own HTTP hooks. Lifecycle events keep
// the session list current; prompt tools go to the card wait; a permission
// request is settled at once by the session rules, the agent's own mode,
// the approval mode or the always-allowed rules, or waits on a card. The
// answer is Claude Code's hook output itself, or the empty reply that lets
// it ask in its own terminal.
#include <memory>

#include "bridge/server/http_server.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

runtime::Task<HttpResponse> hook_claude(std::shared_ptr<BridgeState> bridge, HttpRequest request);

}  // namespace tamboa::server
