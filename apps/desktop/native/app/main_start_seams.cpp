/*
 * Forwards the bridge start-up seam to bridge_startup_task and finishes when that does.
 */
#include "desktop/native/app/main_start_seams.hpp"

#include "desktop/native/app/bridge_startup.hpp"

namespace tamboa::app::seams {

runtime::Task<void> bridge_startup(AppHandle app) { co_await bridge_startup_task(app); }

}  // namespace tamboa::app::seams
