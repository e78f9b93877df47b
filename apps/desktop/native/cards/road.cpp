/*
 * Gives the card, session and page code one way to reach the shell's window callbacks and the
 * bridge slot, so callers need no empty check of their own.
 */
#include "desktop/native/cards/road.hpp"

namespace tamboa::app {

bool window_exists(const Road& road, std::string_view label) {
  return road.seams.events.window_exists && road.seams.events.window_exists(label);
}

std::optional<std::string> emit_through(const Road& road, std::string_view label, std::string_view event,
                                        const std::string& payload) {
  // An unset emit callback reads like a missing window.
  if (!window_exists(road, label) || !road.seams.events.emit) return std::string("no window ") + std::string(label);
  return road.seams.events.emit(label, event, payload);
}

server::BridgeState* bridge_in(const std::optional<RunningBridge>& slot) {
  return slot ? slot->bridge.get() : nullptr;
}

}  // namespace tamboa::app
