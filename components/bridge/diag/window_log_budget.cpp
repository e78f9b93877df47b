#include "bridge/diag/window_log_budget.hpp"

#include "bridge/diag/window_log.hpp"

#include <atomic>
#include <string>

namespace tamboa::diag {

bool take_window_log_line() {
  // A log that is off stays off for the process: nothing to count, and a
  // caller that builds its line after asking builds none.
  if (!window_log_enabled()) return false;
  static std::atomic<std::uint64_t> counted{0};
  return counted.fetch_add(1, std::memory_order_relaxed) <= window_log_budget;
}

void budgeted_window_line(std::string_view text) {
  if (take_window_log_line()) window_log_line(text);
}

void budgeted_window_line(std::string_view head, std::string_view rest) {
  if (!take_window_log_line()) return;
  std::string line;
  line.reserve(head.size() + rest.size());
  line.append(head).append(rest);
  window_log_line(line);
}

}  // namespace tamboa::diag
