#pragma once
// How the program's start, the summon and the visibility commands place
// the Dorvel window: the bounds they place at become its current bounds,
// and before the reveal it is placed parked and stays hidden. Each does
// nothing without the Dorvel window's side (AppHandle::dorvel).
#include "desktop/native/app/app_handle.hpp"

namespace tamboa::app {

// Main thread: places the main window at this size; the size is kept as
// its current bounds.
void place_dorvel(AppHandle& app, double width, double height, bool floating);
// Main thread: places it for the last request, then shows and raises it;
// before the reveal only the placement (parked).
void reapply_dorvel_placement(AppHandle& app);
// Raises the revealed main window from any thread; until the reveal it
// stays hidden as well as parked, since the windows start unmapped.
void raise_dorvel(AppHandle& app);

}  // namespace tamboa::app
