#pragma once
// The user's answer to a waiting request, as the desktop's decide and
// answer_question commands hand it over.
#include <optional>
#include <string>

#include "bridge/server/waiting_requests.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// NotAccepting while the page is not alive (nothing is locked or changed);
// else the resolver's own answer. A change sends the new card list before
// the pending list is unlocked.
runtime::Task<std::optional<DecideError>> resolve_request(BridgeState& bridge, std::string id, Reply reply);

}  // namespace tamboa::server
