#pragma once
// Relayed facts into the bridge: each fact, shaped as a Claude hook
// payload, goes through the live event model and is published on the
// running bridge like a local hook's event.
#include "desktop/native/relay/fact_channel.hpp"
#include "desktop/native/relay/relay_record.hpp"
#include "platform/json_text.hpp"

#include <memory>

namespace tamboa::relay {

// The hook-shaped payload of one fact.
json_text::Json hook_payload(const RelayFact& fact);

// Publishes the channel's facts in order until it is closed and empty.
runtime::Task<void> forward(RelayRecord& record, std::shared_ptr<FactChannel> facts);

}  // namespace tamboa::relay
