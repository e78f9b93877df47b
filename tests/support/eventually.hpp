#pragma once
// Polls a condition until it holds or the limit passes; the limit only
// guards against a hang.
#include <chrono>
#include <thread>

namespace tamboa::testing {

template <class Ready>
bool eventually(Ready ready, std::chrono::milliseconds limit = std::chrono::milliseconds(10000),
                std::chrono::milliseconds every = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace tamboa::testing
