#pragma once
// The road's seams filled from the window shell and the window helpers, and
// the one road the program keeps for as long as it runs.
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/connect/connection.hpp"

#include <chrono>

namespace tamboa::app {

// How long a task waits for the main thread to say whether a window exists.
inline constexpr std::chrono::milliseconds window_query_limit{1000};

// Events and the page-ready step through the shell, on the main thread.
// Sounds, the pet's events, the day-open record and the mirror window being
// created stay empty until their subsystems fill them.
RoadSeams shell_road_seams(AppHandle app);

// Makes the road with the shell's seams, the runtime's blocking pool and the
// Dorvel window's record and sets `app.road`; both live until the process
// ends. Needs the runtime and the Dorvel window's side.
void make_road(AppHandle& app);

// The agent-connection commands' events through the shell: queued for the
// main thread, sent to every window that exists then.
connect::ConnectSeams shell_connect_seams(AppHandle app);

// Makes the agent-connection commands' record over the application's slots,
// the blocking pool and an event seam to every window, and sets
// `app.connection`. Needs the runtime.
void make_connection(AppHandle& app);

// Makes the self-test commands' record over the application's bridge and
// self-test slots, the pause flag, the Dorvel page's ready flag and the
// blocking pool, and sets `app.selftest`. Needs the runtime.
void make_selftest(AppHandle& app);

}  // namespace tamboa::app
