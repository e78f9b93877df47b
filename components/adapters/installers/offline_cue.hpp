#pragma once
// The "offline" cue plays at most once per ten minutes in the whole
// process: the start-up repair and the agent watch share one clock.
#include <atomic>
#include <cstdint>
#include <functional>

namespace tamboa::install {

inline constexpr std::uint64_t offline_cue_period_ms = 600000;

// Unix milliseconds of the last start of the cue; 0: never.
std::atomic<std::uint64_t>& offline_cue_clock();

// Plays when the cue never played or at least the period has passed (a
// clock ahead of now counts as no time passed); of two callers at once
// only one plays. Yes when it played.
bool play_offline_cue_once(std::uint64_t now_ms, const std::function<void()>& play,
                           std::atomic<std::uint64_t>& clock = offline_cue_clock(),
                           std::uint64_t period_ms = offline_cue_period_ms);

}  // namespace tamboa::install
