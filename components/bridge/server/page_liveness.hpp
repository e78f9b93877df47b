#pragma once
// Whether the Dorvel page is alive. While it is not, nothing waits for the
// user: every true-to-false change, and every watchdog tick that finds the
// page gone, hands all waiting requests back.
#include <cstdint>
#include <memory>

#include "platform/runtime/task.hpp"

namespace tamboa::server {

struct BridgeState;

// The page's ready, heartbeat and stop signals, the Dorvel driver and the
// self-test and hide or show commands report here.
runtime::Task<void> set_page_alive(BridgeState& bridge, bool alive);

// Answers every waiting request Cancelled and sends an empty card list;
// nothing at all when no request waits.
runtime::Task<void> hand_back_all(BridgeState& bridge);

// How many hand backs answered at least one request in this process; the
// desktop's agent watch plays its "offline" cue when it changes.
std::uint64_t hand_back_count();

// One watchdog tick: a clear flag hands back; a heartbeat older than the
// page time-out (strictly) clears the flag and hands back.
runtime::Task<void> page_watchdog_tick(BridgeState& bridge);

// Ticks every watchdog period, the first tick at once, for as long as the
// bridge exists.
runtime::Task<void> page_watchdog(std::weak_ptr<BridgeState> bridge);

}  // namespace tamboa::server
