#pragma once
// The words every runtime user shares: a task is an Asio coroutine, and it
// runs on an executor of the task runtime (runtime.hpp).
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace tamboa::runtime {

using Executor = boost::asio::any_io_executor;

template <class T = void>
using Task = boost::asio::awaitable<T, Executor>;

}  // namespace tamboa::runtime
