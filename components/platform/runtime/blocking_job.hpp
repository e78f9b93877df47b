#pragma once
// A command's job on the blocking pool, with none when the job ended by an
// exception (a stopped pool among them), so the command can say that the
// background work stopped.
#include "platform/runtime/runtime.hpp"

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tamboa::runtime {

// The job is named before its co_await, never a temporary there: GCC 12
// may destroy such temporaries twice.
template <class F>
Task<std::optional<std::invoke_result_t<F&>>> run_blocking_or_none(Executor pool, F fn) {
  std::optional<std::invoke_result_t<F&>> value;
  try {
    auto job = run_blocking(pool, std::move(fn));
    value = co_await std::move(job);
  } catch (const std::exception&) {
  }
  co_return value;
}

}  // namespace tamboa::runtime
