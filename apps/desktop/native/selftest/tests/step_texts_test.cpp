/*
 * Checks how a run is graded: step_texts takes a SelftestRun and the recent hooks, looks for the
 * note file in the run's folder and returns eight steps in a fixed order, from hook to restore. It
 * also writes to the run, keeping the version, the card's delay, the log lines and whether the
 * file came before a card, so several tests call it twice on the same run. The tests pick steps by
 * position, so a new or moved step shifts what they compare. The last test covers which agents
 * have a question step.
 */
#include "desktop/native/selftest/step_texts.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_home.hpp"

namespace tamboa::selftest {
namespace {

namespace fs = std::filesystem;
using testing::write_bytes;

// The sequence number decides whether a hook belongs to the run, and the age says how long ago it
// came in milliseconds, so a larger age means an earlier hook.
server::RecentHook hook(std::string agent, std::string word, std::uint64_t seq, std::uint64_t age,
                        std::string version = "2.1.139") {
  server::HookArrival arrival;
  arrival.agent = std::move(agent);
  arrival.client_version = std::move(version);
  arrival.word = std::move(word);
  arrival.sequence = seq;
  return {arrival, age};
}

// One line per step: "<id> <STATUS> <detail>", with " (<ms> ms)" after a
// timed step.
std::vector<std::string> lines(const StepList& list) {
  std::vector<std::string> out;
  for (const auto& s : list.steps) {
    // The time is added only to a step that has one, so an expected line without brackets also
    // checks that no time was set.
    out.push_back(s.id + " " + std::string(status_word(s.status)) + " " + s.detail +
                  (s.ms ? " (" + std::to_string(*s.ms) + " ms)" : ""));
  }
  return out;
}

// The texts of steps that a case leaves alone. Sharing them lets each case below spell out only
// what it changes.
const std::string hook_fail = "hook FAIL Hook not called \u2014 agent config not loaded, restart the agent.";
const std::string deny_wait = "deny WAIT After Approve passes, ask for the same command again and press Deny.";
const std::string question_wait = "question WAIT Ask the agent a question, answer the card, then mark it.";
// Takes the place of question_wait when the agent's key is outside the Claude family.
const std::string question_skip = "question SKIP This agent has no question card in Tam Boa.";
const std::string jump_wait = "jump WAIT Press Jump, then confirm yes or no.";
const std::string failsafe_wait =
    "failsafe WAIT Pause is on. Run the command again. Then say whether the agent's own prompt appeared.";
const std::string restore_wait = "restore WAIT Press Restore when you want uninstall checked.";

class StepTexts : public testing::TempHome {
 protected:
  // The agent is the name shown in the texts, and the key is what hooks are matched against. With
  // a baseline of 10, a hook counts from sequence 11 on.
  SelftestRun begun(std::string agent, std::string key) {
    SelftestRun run;
    run.folder = home / "tamboa-selftest-x-1";
    fs::create_directories(run.folder);
    run.agent = std::move(agent);
    run.agent_key = std::move(key);
    run.baseline_seq = 10;
    return run;
  }
  // The default is the text the handed-out command writes. Other texts show where the content
  // matters and where the file's mere presence is enough.
  void write_probe(const SelftestRun& run, const std::string& text = "tam-boa-ok\n") {
    write_bytes(run.folder / "note.txt", text);
  }
};

// Only the hook step fails at once. The others wait, apart from the question, which is skipped for
// codex, and repair is offered because no hook was called.
TEST_F(StepTexts, BeforeAnythingHappenedTheHookFailsAndTheRestWaits) {
  SelftestRun run = begun("Codex", "codex");
  const StepList list = step_texts(run, {});
  EXPECT_EQ(lines(list), (std::vector<std::string>{hook_fail, "card WAIT Waiting for the hook.",
                                                   "approve WAIT Waiting for a card.", deny_wait, question_skip,
                                                   jump_wait, failsafe_wait, restore_wait}));
  EXPECT_TRUE(list.repair);
  EXPECT_TRUE(run.log.empty());
  EXPECT_EQ(run.version, "unknown");
}

TEST_F(StepTexts, RecordedHookSequences) {
  const struct {
    const char* name;
    // The card's time is the call's age minus the card's: 1000 and 650 give 350 ms. A card older
    // than its call, 900 against 800, would give a negative number and is held at 0. With no call
    // there is nothing to subtract from, so the card passes without a time.
    std::vector<server::RecentHook> hooks;
    // Whether the note file exists. With a card it passes the approve step; without one it fails
    // it, because the command ran unasked.
    bool probe;
    // The hook, card and approve steps, which depend on the hooks. In the case with other agents'
    // hooks, claude-ide does not count as claude, and sequences 9 and 10 are not above the
    // baseline.
    std::vector<std::string> first_three;
    // True in the cases where the hook step fails, even if a card was seen.
    bool repair;
  } cases[] = {
      {"called then a card 350 ms later",
       {hook("claude", "called", 11, 1000), hook("claude", "card", 12, 650)},
       false,
       {"hook PASS Hook called by Claude Code 2.1.139.", "card PASS Card appeared on the dorvel. (350 ms)",
        "approve WAIT Press Approve on the dorvel."},
       false},
      {"approved: the card and the file",
       {hook("claude", "called", 11, 1000), hook("claude", "card", 12, 990), hook("claude", "allow", 13, 10)},
       true,
       {"hook PASS Hook called by Claude Code 2.1.139.", "card PASS Card appeared on the dorvel. (10 ms)",
        "approve PASS Approve ran the command. The test file matched."},
       false},
      {"a card recorded before its call gives 0 ms",
       {hook("claude", "card", 11, 900), hook("claude", "called", 12, 800)},
       false,
       {"hook PASS Hook called by Claude Code 2.1.139.", "card PASS Card appeared on the dorvel. (0 ms)",
        "approve WAIT Press Approve on the dorvel."},
       false},
      {"called and no card",
       {hook("claude", "called", 11, 1000), hook("claude", "app-closed", 12, 999)},
       false,
       {"hook PASS Hook called by Claude Code 2.1.139.", "card FAIL The hook ran, but no card appeared on the dorvel.",
        "approve WAIT Waiting for a card."},
       false},
      {"a card without a call",
       {hook("claude", "card", 11, 100)},
       false,
       {hook_fail, "card PASS Card appeared on the dorvel.", "approve WAIT Press Approve on the dorvel."},
       true},
      {"another agent and older entries do not count",
       {hook("codex", "called", 11, 100), hook("codex", "card", 12, 90), hook("claude", "called", 9, 80),
        hook("claude", "card", 10, 70), hook("claude-ide", "card", 13, 60)},
       false,
       {hook_fail, "card WAIT Waiting for the hook.", "approve WAIT Waiting for a card."},
       true},
      {"the command ran on its own",
       {hook("claude", "called", 11, 1000)},
       true,
       {"hook PASS Hook called by Claude Code 2.1.139.", "card FAIL The hook ran, but no card appeared on the dorvel.",
        "approve FAIL The test file appeared before a card, so the command ran on its own."},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The blanks around the name must be gone in the text, which reads "Hook called by Claude
    // Code".
    SelftestRun run = begun("  Claude Code ", "claude");
    // All cases use the same folder, so a file from the case before has to go first.
    fs::remove(run.folder / "note.txt");
    if (c.probe) write_probe(run);
    const StepList list = step_texts(run, c.hooks);
    const auto got = lines(list);
    // Stops here on a wrong count, since taking the first three of a shorter list would read past
    // its end.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), c.first_three);
    EXPECT_EQ(list.repair, c.repair);
  }
}

TEST_F(StepTexts, AFileBeforeAnyCardStaysAFailureAfterTheCardShows) {
  SelftestRun run = begun("claude", "claude");
  // Capitals and a Windows line ending do not keep the file from being noticed.
  write_probe(run, "TAM-BOA-OK\r\n");
  std::vector<server::RecentHook> hooks{hook("claude", "called", 11, 500)};
  // The first call sees the file without a card and notes that in the run. Without this memory,
  // the second call would find both a card and the file and pass the step.
  step_texts(run, hooks);
  EXPECT_TRUE(run.ran_before_card);
  hooks.push_back(hook("claude", "card", 12, 100));
  EXPECT_EQ(lines(step_texts(run, hooks))[2],
            "approve FAIL The test file appeared before a card, so the command ran on its own.");
}

TEST_F(StepTexts, TheVersionTheDelayAndTheLogLinesAreKeptWithoutRepeats) {
  SelftestRun run = begun("", "claude");
  // Two calls with different versions come before the card. The first one gives the version,
  // 2.1.5, and the start of the delay: 1000 - 400 = 600, where the second call would give 500.
  const std::vector<server::RecentHook> hooks{hook("claude", "called", 11, 1000, "2.1.5"),
                                              hook("claude", "called", 12, 900, "2.1.6"),
                                              hook("claude", "card", 13, 400, "2.1.6")};
  step_texts(run, hooks);
  // The same hooks come back with each poll, so a second pass must add no log lines.
  const StepList again = step_texts(run, hooks);
  EXPECT_EQ(run.version, "2.1.5");
  EXPECT_EQ(run.card_ms, 600u);
  EXPECT_EQ(run.log, (std::vector<std::string>{"hook agent=claude version=2.1.5 kind=called",
                                               "hook agent=claude version=2.1.6 kind=called",
                                               "hook agent=claude version=2.1.6 kind=card"}));
  // An empty agent name is shown as "the agent".
  EXPECT_EQ(lines(again)[0], "hook PASS Hook called by the agent 2.1.5.");

  // A version made of blanks counts as missing, and the text then says "version unknown". The
  // second call checks that this holds when the run is graded again.
  SelftestRun blank = begun("codex", "codex");
  step_texts(blank, std::vector<server::RecentHook>{hook("codex", "called", 11, 5, " ")});
  EXPECT_EQ(lines(step_texts(blank, std::vector<server::RecentHook>{hook("codex", "called", 11, 5, " ")}))[0],
            "hook PASS Hook called by codex version unknown.");
}

TEST_F(StepTexts, TheMarksOfDenyQuestionJumpAndFailSafe) {
  const struct {
    const char* name;
    // Sets the run's fields directly, without the mark command. Jump and failsafe have three
    // states: unset waits, true passes and false fails. The question uses two separate flags for
    // its pass and its failure.
    void (*mark)(SelftestRun&);
    bool probe;
    // In the last case the file decides against the mark: the command ran while paused, so the
    // step fails even though failsafe is true.
    std::vector<std::string> last_five;  // deny, question, jump, failsafe, restore
  } cases[] = {
      {"deny left no file", [](SelftestRun& r) { r.deny_armed = true; }, false,
       {"deny PASS Deny left the test file absent.", question_wait, jump_wait, failsafe_wait, restore_wait}},
      {"deny but the file is there (any text)", [](SelftestRun& r) { r.deny_armed = true; }, true,
       {"deny FAIL Deny was pressed but the test file exists, so the command ran.", question_wait, jump_wait,
        failsafe_wait, restore_wait}},
      {"answer reached", [](SelftestRun& r) { r.question_ok = true; }, false,
       {deny_wait, "question PASS The answer reached the agent.", jump_wait, failsafe_wait, restore_wait}},
      {"answer lost", [](SelftestRun& r) { r.question_failed = true; }, false,
       {deny_wait, "question FAIL The answer did not reach the agent.", jump_wait, failsafe_wait, restore_wait}},
      {"jump yes", [](SelftestRun& r) { r.jump = true; }, false,
       {deny_wait, question_wait, "jump PASS Jump brought the right window to the front.", failsafe_wait,
        restore_wait}},
      {"jump no", [](SelftestRun& r) { r.jump = false; }, false,
       {deny_wait, question_wait, "jump FAIL Jump did not bring the right window to the front.", failsafe_wait,
        restore_wait}},
      {"fail-safe yes", [](SelftestRun& r) { r.paused = true, r.failsafe = true; }, false,
       {deny_wait, question_wait, jump_wait,
        "failsafe PASS The agent's own prompt appeared, and the command did not run.", restore_wait}},
      {"fail-safe no", [](SelftestRun& r) { r.paused = true, r.failsafe = false; }, false,
       {deny_wait, question_wait, jump_wait,
        "failsafe FAIL The command did not run, but the agent's own prompt did not appear.", restore_wait}},
      {"paused and the file appeared, whatever the mark", [](SelftestRun& r) { r.paused = true, r.failsafe = true; },
       true,
       {deny_wait, question_wait, jump_wait, "failsafe FAIL The dorvel was paused, but the command still ran on its own.",
        restore_wait}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The key has capitals and blanks around it, yet the question step waits and is not skipped,
    // so the key is cleaned before it is looked up.
    SelftestRun run = begun("claude", " Claude-Code ");
    fs::remove(run.folder / "note.txt");
    // The text differs from what the command writes, because for deny and failsafe the file's
    // presence alone counts.
    if (c.probe) write_probe(run, "something else");
    c.mark(run);
    const auto got = lines(step_texts(run, {}));
    // Leaves out hook, card and approve, which the marks do not concern.
    EXPECT_EQ(std::vector<std::string>(got.begin() + 3, got.end()), c.last_five);
  }
}

// Capitals and outer blanks do not matter, but the rest of the id must match in full.
TEST(QuestionSupport, TheClaudeFamilyOnly) {
  for (const char* id : {"claude", "claude-ide", " Claude-Code ", "CLAUDE-VSCODE", "claude-desktop", "claude-jetbrains"}) {
    EXPECT_TRUE(question_supported(id)) << id;
  }
  // "claudex" shows that a common beginning is not enough, and "claude code" that an inner blank
  // does not stand for the hyphen.
  for (const char* id : {"", "codex", "claude code", "claudex", "other"}) EXPECT_FALSE(question_supported(id)) << id;
}

}  // namespace
}  // namespace tamboa::selftest
