#pragma once
// The canonical agent key that statistics spans are counted under.
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::stats {

// At most 64 bytes before trimming, no "/", ":", "@" or "\"; trimmed,
// ASCII-lower-cased, blanks and "_" made "-", then one of the twelve known
// ids. Nothing for any other text.
std::optional<std::string> card_agent_key(std::string_view id);

}  // namespace tamboa::stats
