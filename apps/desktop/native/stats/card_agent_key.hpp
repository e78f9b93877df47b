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

// The key a card's agent is counted under: its label or id as it stands,
// else the command agents' canonical id for it, so that an agent that
// announced itself by an alias ("kilocode", "copilot-cli", "cascade")
// records its spans too.
std::optional<std::string> span_agent_key(std::string_view card_agent);

}  // namespace tamboa::stats
