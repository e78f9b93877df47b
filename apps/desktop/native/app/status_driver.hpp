#pragma once
// The Dorvel window's status driver: every 250 ms it keeps the page's
// liveness with the bridge, ends an hour's hiding that is over, announces
// display changes ("screen-info"), steps aside for a full-screen window
// (hidden, or the line while cards wait) and places the window again when
// its display or its settings changed (following the pointer in mouse
// mode). It never focuses a window.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/dorvel/driver_rules.hpp"
#include "desktop/native/jump/window_pick.hpp"
#include "platform/runtime/task.hpp"

#include <cstdint>
#include <functional>

namespace tamboa::dorvel {

struct DriverClock {
  std::function<SteadyTime()> steady;
  std::function<std::uint64_t()> unix_seconds;
};
DriverClock system_driver_clock();

// How the agent display mode names a window's program (empty: from its
// process); tests give their own.
struct DriverLookups {
  jump::ExeOf exe_of;
};

// One tick; the task's body between its waits.
runtime::Task<void> driver_tick(app::AppHandle app, DriverState& state, DriverClock clock, DriverLookups lookups = {});

// Started once by the main start; never ends.
runtime::Task<void> driver_task(app::AppHandle app);

}  // namespace tamboa::dorvel
