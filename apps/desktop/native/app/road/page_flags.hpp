#pragma once
// Process-wide flags of the Dorvel page that several parts read without a
// lock.
#include <atomic>
#include <cstdint>

namespace tamboa::app {

// Between the page's ready and its stop.
extern std::atomic<bool> DORVEL_PAGE_LIVE;

// A guided self-test holds the bridge's page flag as it is. Set and cleared
// by the self-test commands.
extern std::atomic<bool> SELFTEST_PAUSED;

}  // namespace tamboa::app
