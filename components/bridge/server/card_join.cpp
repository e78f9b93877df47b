/*
 * Decides whether a hook request shares a waiting card or gets its own. The search and the
 * insertion happen under one hold of pending_lock, so two requests for the same call cannot both
 * find nothing and add two cards.
 */
#include "bridge/server/card_join.hpp"

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/hook_logs.hpp"

namespace tamboa::server {

bool same_tool_call(const Pending& entry, const std::optional<std::string>& tool_use_id,
                    const std::optional<std::string>& fingerprint) {
  if (entry.can_answer) return false;
  // When both ids exist they alone decide: different ids mean different calls even if the
  // fingerprints match.
  if (entry.tool_use_id && tool_use_id) return *entry.tool_use_id == *tool_use_id;
  return entry.fingerprint && fingerprint && *entry.fingerprint == *fingerprint;
}

runtime::Task<CardPlace> join_or_add(BridgeState& bridge, Pending& entry, bool join_only) {
  auto held = co_await bridge.pending_lock.lock();
  for (auto& other : bridge.book.pending) {
    if (!same_tool_call(other, entry.tool_use_id, entry.fingerprint)) continue;
    // Only the reply slot moves over; the rest of the entry is dropped.
    if (entry.reply) other.joined.push_back(std::move(*entry.reply));
    entry = Pending{};
    co_return CardPlace::joined;
  }
  if (join_only) {
    entry = Pending{};  // its reply slot goes unused: the waiter reads Cancelled
    co_return CardPlace::none;
  }
  // Copied first, because the move below empties the entry and the timing line still needs the id.
  const std::string id = entry.id;
  bridge.book.pending.push_back(std::move(entry));
  timing_log("hook", id);
  send_cards_locked(bridge);
  co_return CardPlace::own;
}

}  // namespace tamboa::server
