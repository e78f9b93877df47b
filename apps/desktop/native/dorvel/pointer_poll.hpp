#pragma once
// The pointer poll: every period it runs the routing pass
// (pointer::route_reading) when something changed or one is due: the
// click-through of each Dorvel window, the key edges since the pass before
// to the pages, the windows kept on top, the height repair. Over a still
// compact bar it rests until the screen reports activity.
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "platform/runtime/task.hpp"

#include <chrono>

namespace tamboa::pointer {

// Never ends; `fast` is the poll's period, `slow` the one while the
// pointer rests over the compact bar.
runtime::Task<void> poll_task(place::DorvelShell& d, std::chrono::milliseconds fast, std::chrono::milliseconds slow);

}  // namespace tamboa::pointer
