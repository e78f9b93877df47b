#pragma once
// Test helpers: run a task on a runtime and wait for it from the test
// thread, and wait for a condition. The limits only guard against a hang.
#include "platform/runtime/task.hpp"
#include "tests/support/eventually.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

namespace tamboa::runtime_test {

inline constexpr std::chrono::seconds kHangGuard{30};

// A hang is reported and ends the test binary: what the task still holds
// cannot be torn down safely.
template <class T>
T run_task(const runtime::Executor& executor, runtime::Task<T> task) {
  auto result = boost::asio::co_spawn(executor, std::move(task), boost::asio::use_future);
  if (result.wait_for(kHangGuard) != std::future_status::ready) {
    std::fprintf(stderr, "task did not finish\n");
    std::abort();
  }
  return result.get();
}

template <class Condition>
bool eventually(Condition condition) {
  return ::tamboa::testing::eventually(std::move(condition), kHangGuard, std::chrono::milliseconds(1));
}

}  // namespace tamboa::runtime_test
