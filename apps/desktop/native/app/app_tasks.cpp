/*
 * Moves a task onto the runtime's executor and returns without its result; no failure handler goes
 * along, unlike in the bridge start-up's own spawn.
 */
#include "desktop/native/app/app_tasks.hpp"

#include "platform/runtime/runtime.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tamboa::app {

void spawn_task(AppHandle& app, runtime::Task<void> task) {
  if (app.runtime == nullptr) return;
  runtime::spawn(app.runtime->executor(), std::move(task));
}


}  // namespace tamboa::app
