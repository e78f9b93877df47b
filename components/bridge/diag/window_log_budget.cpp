#include "bridge/diag/window_log_budget.hpp"

#include <atomic>

namespace tamboa::diag {

bool take_window_log_line() {
  static std::atomic<std::uint64_t> counted{0};
  return counted.fetch_add(1, std::memory_order_relaxed) <= window_log_budget;
}

}  // namespace tamboa::diag
