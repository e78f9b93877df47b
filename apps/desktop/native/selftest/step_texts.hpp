#pragma once
// The eight graded steps of a self-test, worked out afresh from the run's
// marks, the bridge's recent hooks and the probe file. The call also keeps
// the facts that only the hook log shows: the agent's version, the card's
// delay, whether the probe appeared before any card, and the hook lines.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/server/hook_arrivals.hpp"
#include "desktop/native/selftest/selftest_run.hpp"

namespace tamboa::selftest {

enum class StepStatus : std::uint8_t { pass, fail, skip, wait };

// "PASS", "FAIL", "SKIP", "WAIT".
std::string_view status_word(StepStatus status);

struct SelftestStep {
  std::string id;
  StepStatus status = StepStatus::wait;
  std::string detail;
  std::optional<std::uint64_t> ms;  // only on a passing "card" step
  bool operator==(const SelftestStep&) const = default;
};

struct StepList {
  std::vector<SelftestStep> steps;  // hook, card, approve, deny, question, jump, failsafe, restore
  bool repair = false;              // the hook step failed
};

// The hooks of the log (oldest first) that belong to this test, graded;
// reads the probe file on the calling thread.
StepList step_texts(SelftestRun& run, std::span<const server::RecentHook> hooks);

// The agent ids whose question cards reach the agent (trimmed, ASCII case
// ignored).
bool question_supported(std::string_view agent_key);

}  // namespace tamboa::selftest
