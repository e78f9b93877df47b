#include "bridge/diag/window_log_budget.hpp"

#include "bridge/diag/window_log.hpp"

#include <atomic>

namespace tamboa::diag {

bool take_window_log_line() {
  static std::atomic<std::uint64_t> counted{0};
  return counted.fetch_add(1, std::memory_order_relaxed) <= window_log_budget;
}

void budgeted_window_line(std::string_view text) {
  if (take_window_log_line()) window_log_line(text);
}

}  // namespace tamboa::diag
