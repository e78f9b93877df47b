// The window log's line budget with the process's log on. A program of its
// own: the log's setting is taken once per process, and the test spends
// the process's whole budget.
#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "tests/support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace tamboa {
namespace {

// The log is on before any test runs; empty when it could not be.
const std::string budget_log = [] {
  const std::filesystem::path dir = testing::make_temp_folder("budget");
  if (dir.empty()) return std::string();
  const std::string path = (dir / "window.log").string();
  ::setenv("TAM_BOA_POINTER_LOG", path.c_str(), 1);
  const bool on = diag::window_log_enabled();
  ::unsetenv("TAM_BOA_POINTER_LOG");
  return on ? path : std::string();
}();

// A line joined from two parts is written whole while the budget lasts,
// and no line of either kind once it is spent.
TEST(WindowLogBudget, LinesStopOnceTheBudgetIsSpent) {
  ASSERT_FALSE(budget_log.empty());
  diag::budgeted_window_line("page ", "first view=compact");
  diag::budgeted_window_line("dorvel_ready ok");
  std::uint64_t taken = 2;
  // Bounded, so a budget that never ends fails instead of hanging.
  while (taken <= diag::window_log_budget + 10 && diag::take_window_log_line()) ++taken;
  EXPECT_EQ(taken, diag::window_log_budget + 1);
  diag::budgeted_window_line("page ", "late");
  diag::budgeted_window_line("page late too");
  const std::string content = testing::read_bytes(budget_log);
  EXPECT_TRUE(std::regex_match(content, std::regex(R"(\S{24} page first view=compact\n\S{24} dorvel_ready ok\n)")))
      << content;
  std::filesystem::remove_all(std::filesystem::path(budget_log).parent_path());
}

}  // namespace
}  // namespace tamboa
