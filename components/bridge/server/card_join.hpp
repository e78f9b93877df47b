#pragma once
// One card per tool call: a request whose tool call already waits on a card
// joins that card and gets the same answer; only otherwise is its own entry
// added. Both hook routes register their cards through here.
#include <optional>
#include <string>

#include "bridge/server/pending.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// The entry shows the same tool call: it cannot be answered with text, and
// both tool use ids are there and equal, or (when either lacks one) both
// fingerprints are there and equal.
bool same_tool_call(const Pending& entry, const std::optional<std::string>& tool_use_id,
                    const std::optional<std::string>& fingerprint);

enum class CardPlace {
  own,     // the entry was added and the new card list sent
  joined,  // its reply slot waits on the first entry of the same call
  none,    // join-only and nothing to join: nothing was added
};

// One look-up under the pending list's lock. The entry carries its reply
// slot; a new entry writes its "hook" timing line and sends the card list
// before the lock goes. The entry is taken from the caller's frame (moved
// into the list, or its reply slot into the card it joins): passed by
// value it would be two copies of a large record in the frames of every
// request that queues for the lock.
runtime::Task<CardPlace> join_or_add(BridgeState& bridge, Pending& entry, bool join_only);

}  // namespace tamboa::server
