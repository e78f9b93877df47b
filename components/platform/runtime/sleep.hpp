#pragma once
// A task's pause: resumes on its own executor after the period.
#include "platform/runtime/task.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

namespace tamboa::runtime {

inline Task<void> sleep_for(std::chrono::milliseconds period) {
  const auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor, period);
  co_await timer.async_wait(boost::asio::use_awaitable_t<Executor>{});
}

}  // namespace tamboa::runtime
