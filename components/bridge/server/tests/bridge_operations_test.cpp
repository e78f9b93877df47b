/*
 * Drives the bridge's state in process, with no socket, and checks the lists and log lines that
 * come out. Most tests subscribe to a channel, change the state through a coroutine that run
 * blocks on, and then read what the channel holds, so the subscription has to come before the
 * change under test. The log tests steer their output through process-wide environment variables,
 * which ScratchFolder clears again. Short waits prove that something was sent, and try_receive
 * straight after a change proves that nothing was.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "bridge/server/bridge_policy.hpp"
#include "bridge/server/hook_arrivals.hpp"
#include "bridge/server/hook_logs.hpp"
#include "bridge/server/live_publishing.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/resolve_request.hpp"
#include "bridge_fixture.hpp"
#include "tests/support/temp_home.hpp"

namespace tamboa::server::server_test {
namespace {

using tamboa::testing::read_bytes;

live::LiveEvent event(std::string id, std::string_view state) {
  live::LiveEvent e;
  e.id = std::move(id);
  e.agent = "codex";
  e.project = "app";
  // The result is dereferenced unchecked, so callers must pass a word that state_from_word knows,
  // such as "running" or "waiting".
  e.state = *live::state_from_word(state);
  return e;
}

// A private folder for the log files the tests point the variables at.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp overwrites the six X's in place, so it needs this writable string and not a literal;
    // path copies the result before the string goes.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tamboa-bridge-XXXXXX";
    path = ::mkdtemp(pattern.data());
  }
  // The variables belong to the whole process: left set, they would point later tests at a folder
  // that is gone.
  ~ScratchFolder() {
    ::unsetenv("TAM_BOA_HOOK_LOG");
    ::unsetenv("TAM_BOA_TIMING_LOG");
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor, which would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

class BridgeOperations : public BridgeTest {
 protected:
  // Built after the base class has started the runtime and released before the runtime goes. Tests
  // that need other settings replace it with their own make(config).
  std::shared_ptr<BridgeState> bridge = make();
};

TEST_F(BridgeOperations, ResolvingSendsTheRemainingCardsAndAnswersTheRoute) {
  run(set_page_alive(*bridge, true));
  auto a = add_waiting(*bridge, "req_a");
  auto b = add_waiting(*bridge, "req_b");
  // Subscribed after both requests are in, so the first list this listener should see is the one
  // the resolution causes.
  auto cards = bridge->card_channel.subscribe();
  // A mismatch leaves req_a waiting, which is why the Deny further down can still settle it.
  EXPECT_EQ(run(resolve_request(*bridge, "req_a", reply::Answer{"yes", {}})), DecideError::mismatch);
  EXPECT_EQ(run(resolve_request(*bridge, "req_x", reply::Allow{})), DecideError::no_longer_waiting);
  EXPECT_FALSE(cards.try_receive().has_value()) << "a refused decision changes nothing";
  EXPECT_EQ(run(resolve_request(*bridge, "req_a", reply::Deny{"not now"})), std::nullopt);
  // try_take does not wait, so the decision must already be in the route's slot when
  // resolve_request returns.
  const auto got = a.try_take();
  ASSERT_TRUE(got && std::holds_alternative<resolution::Deny>(*got));
  EXPECT_EQ(std::get<resolution::Deny>(*got).message, "not now");
  const auto sent = run(next_value(cards, 5s));
  ASSERT_TRUE(sent);
  EXPECT_EQ(ids_of(*sent), std::vector<std::string>{"req_b"});
  // Cards are renumbered when one leaves: req_b was 2 of 2 and is now 1 of 1.
  EXPECT_EQ(sent->front().index, 1u);
  EXPECT_EQ(sent->front().total, 1u);
  // Settling one request must leave the other route without an answer.
  EXPECT_FALSE(b.try_take().has_value());
}

// A listener that has not taken a card list holds only the newest: a
// thousand cards waiting make lists of about a megabyte each.
TEST_F(BridgeOperations, ACardListNotYetTakenIsReplacedByTheNewer) {
  // No gap between lists: each change is built as soon as the lock allows.
  BridgeConfig config;
  config.timings.card_send_gap = 0ms;
  bridge = make(config);
  run(set_page_alive(*bridge, true));
  auto cards = bridge->card_channel.subscribe();
  auto a = add_waiting(*bridge, "req_a");
  auto b = add_waiting(*bridge, "req_b");
  auto c = add_waiting(*bridge, "req_c");
  // Nothing was taken during the three adds, so the lists for one and two cards have been
  // overwritten. next_value passes over a lag notice and returns the list behind it.
  const auto newest = run(next_value(cards, 5s));
  ASSERT_TRUE(newest);
  EXPECT_EQ(ids_of(*newest), (std::vector<std::string>{"req_a", "req_b", "req_c"}));
  EXPECT_FALSE(cards.try_receive().has_value()) << "an older list was kept behind the newest";
  // Once taken, the next change is a list of its own.
  EXPECT_EQ(run(resolve_request(*bridge, "req_b", reply::Allow{})), std::nullopt);
  const auto after = run(next_value(cards, 5s));
  ASSERT_TRUE(after);
  EXPECT_EQ(ids_of(*after), (std::vector<std::string>{"req_a", "req_c"}));
}

// A burst of changes goes out as few lists, the first at once and the
// newest at the end, with nothing after it left unsent.
TEST_F(BridgeOperations, ABurstOfChangesIsSentAsItsFirstAndNewestLists) {
  BridgeConfig config;
  config.timings.session_send_gap = 300ms;
  auto gathered = make(config);
  auto sessions = gathered->session_channel.subscribe();
  for (int i = 0; i < 50; ++i) run(publish_live(*gathered, event("s" + std::to_string(i), "running")));

  std::vector<std::size_t> sizes;
  // Counts lists delivered and lists missed, so sends that were overwritten before this listener
  // read them still count against the limit.
  std::uint64_t lists = 0;
  // Each event has its own id, s0 to s49, so only the newest list has 50 rows and ends the loop.
  while (sizes.empty() || sizes.back() < 50) {
    auto got = run(runtime::with_timeout(sessions.receive(), 5s));
    ASSERT_TRUE(got) << "the newest list never came";
    if (const auto* lag = std::get_if<runtime::Lagged>(&*got)) {
      lists += lag->missed;
      continue;
    }
    // Index 0 is a list; a closed channel would end the test here.
    ASSERT_EQ(got->index(), 0u);
    sizes.push_back(std::get<0>(*got).size());
    ++lists;
  }
  EXPECT_EQ(sizes.front(), 1u) << "the first change goes out at once";
  EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end())) << "an older list after a newer one";
  // Five lists leave room for a slow machine: with a 300 ms gap they go out at about 0, 300, 600,
  // 900 and 1200 ms. Sending each change on its own would give 50.
  EXPECT_LE(lists, 5u) << "each change was sent on its own";
  EXPECT_FALSE(sessions.try_receive().has_value()) << "nothing is sent once the newest list is out";
}

// As a route adds a waiting request, without waiting for its list.
runtime::Task<void> add_unsent(BridgeState& bridge, Pending entry) {
  // The lock is held until the coroutine ends, so the new entry and the call that sends it form
  // one step; send_cards_locked relies on its caller holding it.
  auto held = co_await bridge.pending_lock.lock();
  bridge.book.pending.push_back(std::move(entry));
  send_cards_locked(bridge);
}

// Card changes close after a list wait for the gap's end and go out as
// one list, the newest; the first change after a quiet spell does not wait.
TEST_F(BridgeOperations, CardChangesWithinTheGapShareOneListAndTheLastGoesOut) {
  BridgeConfig config;
  config.timings.card_send_gap = 2s;
  auto gathered = make(config);
  run(set_page_alive(*gathered, true));
  auto cards = gathered->card_channel.subscribe();
  // Keeps the routes' ends of the slots alive for the whole test, as if every route were still
  // waiting.
  std::vector<ResolutionReceiver> waits;
  const auto add = [&](std::string id) {
    auto [sender, receiver] = reply_slot(rt.executor());
    run(add_unsent(*gathered, waiting_entry(std::move(id), std::move(sender))));
    waits.push_back(std::move(receiver));
  };
  add("req_0");
  // The limit is shorter than the 2 s gap, so a first list held back for the gap would time out
  // here.
  const auto first = run(next_value(cards, 1500ms));
  ASSERT_TRUE(first) << "the first change waited for the gap";
  EXPECT_EQ(ids_of(*first), std::vector<std::string>{"req_0"});

  std::vector<std::string> all{"req_0"};
  for (int i = 1; i <= 20; ++i) {
    all.push_back("req_" + std::to_string(i));
    add(all.back());
  }
  EXPECT_EQ(run(resolve_request(*gathered, "req_0", reply::Allow{})), std::nullopt);
  // What remains is req_1 to req_20, so the single list must show both the twenty adds and the
  // removal of req_0.
  all.erase(all.begin());
  std::uint64_t lists = 0;
  std::optional<std::vector<Card>> last;
  while (!last || ids_of(*last) != all) {
    auto got = run(runtime::with_timeout(cards.receive(), 10s));
    ASSERT_TRUE(got) << "the newest list never came";
    // A lag notice fails the test here, unlike in the burst test, because only one list is
    // expected and none can be missed.
    ASSERT_EQ(got->index(), 0u);
    last = std::move(std::get<0>(*got));
    ++lists;
  }
  EXPECT_EQ(lists, 1u) << "changes within the gap went out as lists of their own";
  EXPECT_EQ(last->back().index, 20u);
  EXPECT_EQ(last->back().total, 20u);
  EXPECT_FALSE(run(next_value(cards, 300ms))) << "a list after the newest";
}

TEST_F(BridgeOperations, PublishingSendsAndLogsOnlyChanges) {
  ScratchFolder scratch;
  // The variable is set to this path with blanks around it, while the file is read back at the
  // bare path, so the value has to be trimmed before use.
  const auto log = scratch.path / "hook.log";
  ::setenv("TAM_BOA_HOOK_LOG", ("  " + log.string() + " ").c_str(), 1);
  auto sessions = bridge->session_channel.subscribe();

  run(publish_live(*bridge, event("s1", "waiting")));
  auto sent = run(next_value(sessions, 5s));
  ASSERT_TRUE(sent && sent->size() == 1);
  EXPECT_EQ(sent->front().state, "waiting");

  // An answer for a session that has no row changes nothing, and must leave no log line either.
  run(publish_live(*bridge, live::update::Answered{"nobody"}));
  EXPECT_FALSE(sessions.try_receive().has_value()) << "no change, nothing sent";

  run(publish_live(*bridge, live::update::Answered{"s1"}));
  sent = run(next_value(sessions, 5s));
  ASSERT_TRUE(sent && sent->size() == 1);
  EXPECT_EQ(sent->front().state, "thinking");

  // Ending the last session sends an empty list; sending nothing would leave listeners showing the
  // old row.
  run(publish_live(*bridge, live::update::End{"s1"}));
  sent = run(next_value(sessions, 5s));
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->empty());

  const std::regex lines(
      "live agent=codex state=waiting t=[0-9]+\n"
      "live agent=unwait state=thinking t=[0-9]+\n"
      "live agent=drop state=drop t=[0-9]+\n");
  // regex_match has to cover the whole file, so four updates must give exactly three lines; one
  // for "nobody" would fail it.
  EXPECT_TRUE(std::regex_match(read_bytes(log), lines)) << read_bytes(log);
}

TEST_F(BridgeOperations, TheSnapshotDropsStaleRowsAndTellsTheListeners) {
  live::LiveSession stale;
  stale.id = "old";
  stale.state = "done";
  stale.updated_at = 1;  // long past its 600 s
  // This row sets no updated_at and is still expected to stay, so age alone does not decide what
  // is dropped.
  live::LiveSession restart;
  restart.id = "restart:codex:1";
  restart.agent = "codex";
  restart.state = "restartToLink";
  // Written straight into the state, past publish_live, so that a row can carry an old time.
  bridge->sessions = {stale, restart};
  auto sessions = bridge->session_channel.subscribe();
  const auto copy = run(sessions_snapshot(*bridge));
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0].id, "restart:codex:1");
  const auto sent = run(next_value(sessions, 5s));
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, copy);
  // A second snapshot finds nothing stale, so it returns the same rows and sends no list.
  EXPECT_EQ(run(sessions_snapshot(*bridge)), copy);
  EXPECT_FALSE(sessions.try_receive().has_value()) << "nothing dropped, nothing sent";
}

TEST_F(BridgeOperations, LiveLinesAndWords) {
  // The log word and the key differ for updates that are not events: End logs "drop" and Answered
  // logs "thinking", yet both give a key with no agent and the state "idle".
  struct Row {
    live::LiveUpdate update;
    const char* line_start;
    const char* state;
    LiveStateKey key;
  };
  const Row rows[] = {
      {event("s1", "running"), "live agent=codex state=running t=", "running", {"s1", "codex", "running"}},
      {live::update::End{"s2"}, "live agent=drop state=drop t=", "drop", {"s2", "", "idle"}},
      {live::update::Answered{"s3"}, "live agent=unwait state=thinking t=", "thinking", {"s3", "", "idle"}},
  };
  for (const auto& row : rows) {
    const auto line = live_log_line(row.update);
    // Only the start and the newline are compared, since the time after t= changes from run to
    // run.
    EXPECT_TRUE(line.starts_with(row.line_start) && line.ends_with("\n")) << line;
    EXPECT_EQ(state_word(row.update), row.state);
    const auto key = live_state_word(row.update);
    EXPECT_EQ(key.session_id, row.key.session_id);
    EXPECT_EQ(key.agent, row.key.agent);
    EXPECT_EQ(key.state, row.key.state);
  }
  auto odd = event("s4", "running");
  // Written as it stands, this agent would split one record into two lines, so the log shows
  // "none" in its place.
  odd.agent = "co dex\nlive agent=x";
  EXPECT_TRUE(live_log_line(odd).starts_with("live agent=none state=running t="));
}

// Opening a FIFO for writing normally blocks until a reader comes. The test passes by returning at
// all; an append that waited would hang it.
TEST(HookLogs, AFifoUnderTheNameIsPassedOver) {
  ScratchFolder scratch;
  const auto fifo = scratch.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::setenv("TAM_BOA_HOOK_LOG", fifo.c_str(), 1);
  append_hook_log("live agent=codex state=running t=1\n");  // returns: nobody reads the FIFO
  SUCCEED();
}

TEST(HookLogs, TimingLinesCountFromTheFirstWrittenLine) {
  ScratchFolder scratch;
  const auto log = scratch.path / "timing.log";
  timing_log("hook", "req_a");  // not configured: no line, no clock
  ::setenv("TAM_BOA_TIMING_LOG", log.c_str(), 1);
  // Had the unconfigured call started the clock, the first written line would read 20 or more
  // instead of 0.
  std::this_thread::sleep_for(20ms);
  // An id that is empty or holds a blank, the no-break space included, is skipped whole: not even
  // the file is created.
  timing_log("hook", "req a");
  timing_log("hook", "req\u00a0a");
  timing_log("hook", "");
  EXPECT_FALSE(std::filesystem::exists(log));
  timing_log("paint", "req_b");
  // Puts measurable time between the two written lines, so the second cannot read 0.
  std::this_thread::sleep_for(5ms);
  timing_log("hook", "req_c");
  const auto bytes = read_bytes(log);
  EXPECT_TRUE(bytes.starts_with("paint req_b 0\nhook req_c ")) << bytes;
  EXPECT_FALSE(bytes.ends_with("req_c 0\n")) << bytes;
}

TEST_F(BridgeOperations, HookArrivalsKeepTheNewest32WithTheirAges) {
  ManualClock clock;
  // The bridge's clock shares its time point with the test's, so each later advance moves the
  // bridge's time and ages come out exact.
  bridge = make({.clock = clock.clock()});
  // The cli_version holds a blank and is passed over, so agent_version supplies the version shown.
  const auto versioned = nlohmann::json::parse(R"({"cli_version":"has blank","agent_version":"1.2.3-beta_4"})");
  // This version is 33 characters long and there is no other to fall back on, so the arrival reads
  // "unknown".
  const auto unversioned = nlohmann::json::parse(R"({"cli_version":"012345678901234567890123456789012"})");
  for (int i = 1; i <= 40; ++i) {
    run(note_hook_arrival(*bridge, CommandAgent::gemini, i % 2 ? versioned : unversioned, "passed"));
    clock.advance(10ms);
  }
  auto hooks = run(recent_hooks(*bridge));
  ASSERT_EQ(hooks.size(), 32u);
  // Of 40 arrivals the last 32 stay: 40 - 32 + 1 = 9.
  EXPECT_EQ(hooks.front().arrival.sequence, 9u);
  EXPECT_EQ(hooks.back().arrival.sequence, 40u);
  EXPECT_EQ(hooks.back().arrival.agent, "gemini");
  EXPECT_EQ(hooks.back().arrival.word, "passed");
  EXPECT_EQ(hooks.back().age_ms, 10u);
  // Arrival 9 came at 80 ms and the clock now stands at 400 ms, hence 320; arrival 40 came at 390
  // ms, hence 10.
  EXPECT_EQ(hooks.front().age_ms, 320u);
  EXPECT_EQ(hooks[0].arrival.client_version, "1.2.3-beta_4");  // number 9
  EXPECT_EQ(hooks[1].arrival.client_version, "unknown");
  // Now lies before the newest arrival; the age is unsigned, so a plain subtraction would wrap to
  // a huge number.
  clock.advance(-1s);
  hooks = run(recent_hooks(*bridge));
  EXPECT_EQ(hooks.back().age_ms, 0u) << "an arrival after now is 0 ms old";
}

TEST_F(BridgeOperations, SettingsAndModesAreSwappedWhole) {
  constexpr const char* project = "/home/me/app";
  EXPECT_FALSE(run(approval_mode_for(*bridge, "codex", "Read", "src/a.txt", project)));
  EXPECT_TRUE(run(guard_hit(*bridge, "Bash", "rm -rf /etc/x", project)));
  ApprovalSettings settings;
  settings.mode = "full";
  settings.safety = {false, true, true, false, false};
  settings.agent_mode_map = {{"grok", "Ask every time"}};
  run(apply_agent_modes(*bridge, settings));
  // The agent is found despite the blanks and the capital, and takes the general "full" mode.
  EXPECT_TRUE(run(approval_mode_for(*bridge, " Codex ", "Read", "src/a.txt", project)));
  // "grok-build" falls under the "grok" entry, whose own mode wins over "full".
  EXPECT_FALSE(run(approval_mode_for(*bridge, "grok-build", "Read", "src/a.txt", project)));
  EXPECT_FALSE(run(guard_hit(*bridge, "Bash", "rm -rf /etc/x", project))) << "the delete guard was switched off";

  config::AgentModes modes;
  modes.when_closed = config::WhenClosed::allow;
  modes.auto_run = {CommandAgent::codex};
  run(set_agent_modes(*bridge, modes));
  EXPECT_EQ(bridge->agent_modes, modes);
}

}  // namespace
}  // namespace tamboa::server::server_test
