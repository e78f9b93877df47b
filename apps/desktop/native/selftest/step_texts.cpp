/*
 * Turns the state of a self-test into its list of graded steps. step_texts first picks the hooks
 * that belong to the run, then stores in the run what they show, and only then grades each step
 * from the run's marks, those hooks and the probe file. Because it writes to the run, the caller
 * must have sole use of it; the poll and report commands hold the run slot's lock meanwhile.
 */
#include "desktop/native/selftest/step_texts.hpp"

#include <algorithm>
#include <array>

#include "desktop/native/selftest/probe.hpp"
#include "platform/text.hpp"

namespace tamboa::selftest {
namespace {

// Indexed by the value of StepStatus, so the order must match the enum's.
constexpr std::array<std::string_view, 4> status_words = {"PASS", "FAIL", "SKIP", "WAIT"};

constexpr std::array<std::string_view, 6> question_agents = {"claude",        "claude-ide",     "claude-code",
                                                             "claude-vscode", "claude-desktop", "claude-jetbrains"};

// Leaves the time empty; the card step fills it in afterwards.
SelftestStep step(std::string_view id, StepStatus status, std::string detail) {
  return {std::string(id), status, std::move(detail), std::nullopt};
}

}  // namespace

std::string_view status_word(StepStatus status) { return status_words[static_cast<std::size_t>(status)]; }

bool question_supported(std::string_view agent_key) {
  const std::string id = text::ascii_lower(text::trim(agent_key));
  return std::find(question_agents.begin(), question_agents.end(), id) != question_agents.end();
}

StepList step_texts(SelftestRun& run, std::span<const server::RecentHook> hooks) {
  using S = StepStatus;
  std::vector<const server::RecentHook*> mine;
  for (const auto& hook : hooks) {
    // Strictly greater: the baseline is the last hook from before the test. Without this check,
    // the hooks of an earlier test would pass the steps of a new one.
    if (hook.arrival.sequence > run.baseline_seq && hook.arrival.agent == run.agent_key) mine.push_back(&hook);
  }
  const server::RecentHook* called = nullptr;
  const server::RecentHook* card = nullptr;
  for (const auto* hook : mine) {
    // The first hook of each word wins, so repeating the command does not move the measured delay.
    if (!called && hook->arrival.word == "called") called = hook;
    if (!card && hook->arrival.word == "card") card = hook;
  }
  if (called) run.version = called->arrival.client_version;
  // Ages count back from now, so the earlier hook has the larger one: called 1500 ms ago and card
  // 1200 ms ago gives 300 ms. If the card is not younger the result is 0, as the unsigned
  // subtraction would otherwise wrap round.
  if (called && card) run.card_ms = called->age_ms > card->age_ms ? called->age_ms - card->age_ms : 0;
  const bool probe_ok = read_probe(run.folder);
  // Kept in the run and not cleared here, so a card that arrives later cannot turn the approve
  // step into a pass.
  if (!card && probe_ok) run.ran_before_card = true;
  for (const auto* hook : mine) {
    std::string line = "hook agent=" + hook->arrival.agent + " version=" + hook->arrival.client_version +
                       " kind=" + hook->arrival.word;
    // Each poll sees the same hooks again; only lines not yet in the log are added.
    if (std::find(run.log.begin(), run.log.end(), line) == run.log.end()) run.log.push_back(std::move(line));
  }
  // Presence alone, whatever the content: for the deny and failsafe steps, a file with the wrong
  // text also shows that something was written.
  const bool probe_present = probe_exists(run.folder);
  const bool paused_ran = run.paused && probe_present;

  StepList out;
  auto& steps = out.steps;
  if (called) {
    const std::string_view name = text::trim(run.agent);
    const std::string_view version = text::trim(run.version);
    steps.push_back(step("hook", S::pass,
                         "Hook called by " + std::string(name.empty() ? "the agent" : name) + " " +
                             std::string(version.empty() ? "version unknown" : version) + "."));
  } else {
    steps.push_back(step("hook", S::fail, "Hook not called \u2014 agent config not loaded, restart the agent."));
  }
  if (card) {
    steps.push_back(step("card", S::pass, "Card appeared on the dorvel."));
    // Still empty when a card was seen without a "called" hook.
    steps.back().ms = run.card_ms;
  } else if (called) {
    steps.push_back(step("card", S::fail, "The hook ran, but no card appeared on the dorvel."));
  } else {
    steps.push_back(step("card", S::wait, "Waiting for the hook."));
  }
  // Tested first, since a card and a matching file may both be there by now and would read as a
  // pass.
  if (run.ran_before_card) {
    steps.push_back(step("approve", S::fail, "The test file appeared before a card, so the command ran on its own."));
  } else if (card && probe_ok) {
    steps.push_back(step("approve", S::pass, "Approve ran the command. The test file matched."));
  } else if (card) {
    steps.push_back(step("approve", S::wait, "Press Approve on the dorvel."));
  } else {
    steps.push_back(step("approve", S::wait, "Waiting for a card."));
  }
  // Arming deletes the probe first, so a file found here was written after that.
  if (run.deny_armed && probe_present) {
    steps.push_back(step("deny", S::fail, "Deny was pressed but the test file exists, so the command ran."));
  } else if (run.deny_armed) {
    steps.push_back(step("deny", S::pass, "Deny left the test file absent."));
  } else {
    steps.push_back(step("deny", S::wait, "After Approve passes, ask for the same command again and press Deny."));
  }
  // Goes by the hook word, not by the agent text the page gave. A skip here outranks marks the
  // page may have set.
  if (!question_supported(run.agent_key)) {
    steps.push_back(step("question", S::skip, "This agent has no question card in Tam Boa."));
  } else if (run.question_ok) {
    steps.push_back(step("question", S::pass, "The answer reached the agent."));
  } else if (run.question_failed) {
    steps.push_back(step("question", S::fail, "The answer did not reach the agent."));
  } else {
    steps.push_back(step("question", S::wait, "Ask the agent a question, answer the card, then mark it."));
  }
  if (!run.jump) {
    steps.push_back(step("jump", S::wait, "Press Jump, then confirm yes or no."));
  } else if (*run.jump) {
    steps.push_back(step("jump", S::pass, "Jump brought the right window to the front."));
  } else {
    steps.push_back(step("jump", S::fail, "Jump did not bring the right window to the front."));
  }
  // The file outweighs the user's mark: even a "yes" for the agent's prompt fails when the command
  // ran.
  if (paused_ran) {
    steps.push_back(step("failsafe", S::fail, "The dorvel was paused, but the command still ran on its own."));
  } else if (!run.failsafe) {
    steps.push_back(step("failsafe", S::wait,
                         "Pause is on. Run the command again. Then say whether the agent's own prompt appeared."));
  } else if (*run.failsafe) {
    steps.push_back(step("failsafe", S::pass, "The agent's own prompt appeared, and the command did not run."));
  } else {
    steps.push_back(step("failsafe", S::fail, "The command did not run, but the agent's own prompt did not appear."));
  }
  // The run keeps no restore mark, so this step reads WAIT at each grading. The outcome goes
  // straight back in selftest_restore's answer.
  steps.push_back(step("restore", S::wait, "Press Restore when you want uninstall checked."));
  // Relies on the hook step being pushed first.
  out.repair = steps.front().status == S::fail;
  return out;
}

}  // namespace tamboa::selftest
