#pragma once
// The user's allow, always-allow or deny for one card, carried to the
// bridge, with the desktop's own bookkeeping around it: practice cards
// settled here, the statistics span, the always-allow rule, the page's
// `dorvel-decision` and the pet's answer record.
#include <optional>
#include <string>
#include <string_view>

#include "bridge/server/waiting_requests.hpp"
#include "platform/runtime/task.hpp"

namespace tamboa::app {
struct Road;
}

namespace tamboa::cards {

inline constexpr std::size_t max_deny_message_chars = 4096;

// "allow", "allow_session" or "deny" exactly; a deny's message trimmed, cut
// to 4096 characters, and none when blank. None for any other word.
std::optional<server::Reply> parse_choice(std::string_view choice, const std::optional<std::string>& message);

// None on success, else the text to show.
runtime::Task<std::optional<std::string>> decide_body(app::Road& road, std::string id, std::string choice,
                                                      std::optional<std::string> message);

}  // namespace tamboa::cards
