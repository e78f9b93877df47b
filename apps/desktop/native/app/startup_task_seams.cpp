#include "desktop/native/app/startup_task_seams.hpp"

namespace tamboa::app::seams {

runtime::Task<void> forward_cards(AppHandle, runtime::Listener<std::vector<Card>>) { co_return; }
runtime::Task<void> agent_watch_task(AppHandle) { co_return; }
runtime::Task<void> usage_task(AppHandle) { co_return; }
runtime::Task<void> pump_task(AppHandle, runtime::Listener<std::vector<live::LiveSession>>) { co_return; }

}  // namespace tamboa::app::seams

namespace tamboa::relay {

std::atomic<bool> ENABLED{false};

void start(app::AppHandle) {}

}  // namespace tamboa::relay
