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

runtime::Task<void> sleep_for(std::chrono::milliseconds period) {
  const auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor, period);
  co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
}

}  // namespace tamboa::app
