#pragma once
// The one budget of window diagnostic lines in a process: a line may be
// written only while fewer than 12001 were counted before it.
#include <cstdint>
#include <string_view>

namespace tamboa::diag {

inline constexpr std::uint64_t window_log_budget = 12000;

// Counts one line; true when the count before it was at most the budget.
// With the side log off nothing is counted and the answer is false.
bool take_window_log_line();

// Writes one window log line when the budget still allows it.
void budgeted_window_line(std::string_view text);
// The same for `head` followed by `rest`, joined only when it is written:
// with the side log off, or past the budget, a page's many lines cost no
// text each.
void budgeted_window_line(std::string_view head, std::string_view rest);

}  // namespace tamboa::diag
