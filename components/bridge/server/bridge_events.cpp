/*
 * Accepts an event's three texts and discards them, keeping no state.
 */
#include "bridge/server/bridge_events.hpp"

namespace tamboa::server {

void bridge_event(std::string_view, std::string_view, std::string_view) {}

}  // namespace tamboa::server
