#pragma once
// The bridge's structured information events (target
// "tam_boa_bridge::server"), such as "command hook" with the tool and
// "question" with the request id. Seam: they belong to the desktop's
// structured logging facility, which is not built yet; until it is, the
// events go nowhere, so a hook request never writes a log line of its own.
#include <string_view>

namespace tamboa::server {

inline constexpr std::string_view event_target = "tam_boa_bridge::server";

void bridge_event(std::string_view message, std::string_view field, std::string_view value);

}  // namespace tamboa::server
