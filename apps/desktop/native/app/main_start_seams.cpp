#include "desktop/native/app/main_start_seams.hpp"

namespace tamboa::app::seams {

runtime::Task<void> bridge_startup(AppHandle) { co_return; }
void register_shortcuts(AppHandle&) {}
void set_page_alive(RunningBridge&, bool) {}

}  // namespace tamboa::app::seams
