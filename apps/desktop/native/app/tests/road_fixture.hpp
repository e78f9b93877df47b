#pragma once
// The desktop's side of the road on a running task runtime: the shared
// state with an in-process bridge in its slot, a temporary configuration
// folder, and seams that record what was emitted, played and queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/server/bridge_state.hpp"
#include "bridge/server/page_liveness.hpp"
#include "bridge/server/pending.hpp"
#include "desktop/native/cards/card_forwarder.hpp"
#include "desktop/native/app/app_state.hpp"
#include "desktop/native/cards/road.hpp"
#include "platform/runtime/reply_slot.hpp"
#include "platform/runtime/runtime.hpp"
#include "tests/support/added_entry.hpp"
#include "tests/support/run_task.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/waiting_entry.hpp"

namespace tamboa::app::app_test {

using namespace std::chrono_literals;

struct Emitted {
  std::string label;
  std::string event;
  std::string payload;
  bool operator==(const Emitted&) const = default;
};

// A window shell that knows a set of windows and records every event.
struct RecordingShell {
  std::mutex mutex;
  std::set<std::string, std::less<>> windows;
  std::vector<Emitted> emitted;
  std::vector<std::string> cues;
  std::vector<std::pair<std::string, std::uint64_t>> answered;
  std::vector<std::string> ready_on_main;
  int day_opens = 0;
  // Runs before an event is recorded, outside the lock: lets a test act
  // while the sender is inside its emit.
  std::function<void(const Emitted&)> before_emit;
  std::vector<std::chrono::steady_clock::time_point> emitted_at;

  void open(std::string label) {
    std::lock_guard held(mutex);
    windows.insert(std::move(label));
  }
  void close(std::string_view label) {
    std::lock_guard held(mutex);
    windows.erase(windows.find(label));
  }
  std::vector<Emitted> events_named(std::string_view event) {
    std::lock_guard held(mutex);
    std::vector<Emitted> out;
    for (const auto& e : emitted) {
      if (e.event == event) out.push_back(e);
    }
    return out;
  }
  void clear() {
    std::lock_guard held(mutex);
    emitted.clear();
    cues.clear();
    answered.clear();
  }

  RoadSeams seams() {
    RoadSeams s;
    s.events.window_exists = [this](std::string_view label) {
      std::lock_guard held(mutex);
      return windows.find(label) != windows.end();
    };
    s.events.emit = [this](std::string_view label, std::string_view event,
                           const std::string& payload) -> std::optional<std::string> {
      Emitted e{std::string(label), std::string(event), payload};
      if (before_emit) before_emit(e);
      std::lock_guard held(mutex);
      emitted.push_back(std::move(e));
      emitted_at.push_back(std::chrono::steady_clock::now());
      return std::nullopt;
    };
    s.play_cue = [this](std::string_view cue) {
      std::lock_guard held(mutex);
      cues.emplace_back(cue);
    };
    s.queue_answered = [this](const std::string& id, std::uint64_t at) {
      std::lock_guard held(mutex);
      answered.emplace_back(id, at);
    };
    s.record_day_open = [this](const std::filesystem::path&) {
      std::lock_guard held(mutex);
      ++day_opens;
    };
    s.page_ready_on_main = [this](const std::string& label) {
      std::lock_guard held(mutex);
      ready_on_main.push_back(label);
    };
    return s;
  }
};

using ::tamboa::testing::waiting_entry;

using ::tamboa::testing::add_entry;

class RoadTest : public tamboa::testing::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // English native texts, whatever the machine's locale.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "TAM_BOA_READY_FILE", "TAM_BOA_TIMING_LOG"}) {
      ::unsetenv(name);
    }
    rt.start();
    server::BridgeConfig config;
    config.token = std::string(64, 'e');
    config.config_dir = this->config;
    bridge = server::make_bridge_state(config, rt.executor(), rt.blocking_executor(), 0);
  }
  void TearDown() override { TempHome::TearDown(); }
  // Tasks still parked when a test ends (on the bridge's locks, on a
  // channel) go here, while the records their frames refer to still live;
  // the runtime itself goes last.
  ~RoadTest() override {
    rt.stop();
    rt.join();
    rt.drop_tasks();
  }

  template <class T>
  T run(runtime::Task<T> task) {
    return runtime_test::run_task(rt.executor(), std::move(task));
  }

  // Puts the bridge into the application's slot, as the start-up does.
  void start_bridge() {
    // Nothing listens: the trigger's receiving end goes at once.
    auto shutdown = runtime::reply_slot<bool>(rt.executor(), false).first;
    run([](AppState& s, std::shared_ptr<server::BridgeState> b, runtime::ReplySender<bool> sender) -> runtime::Task<void> {
      auto slot = co_await s.running_bridge.lock();
      *slot = RunningBridge{std::move(b), server::ShutdownTrigger(std::move(sender))};
    }(state, bridge, std::move(shutdown)));
  }

  void page_alive() { run(server::set_page_alive(*bridge, true)); }

  // The Dorvel page open on a running bridge that counts it live.
  void open_live_page() {
    shell.open("dorvel");
    start_bridge();
    page_alive();
  }

  // The bridge's card list as the forwarder stores it.
  void forward() {
    run([](Road& r, std::shared_ptr<server::BridgeState> b) -> runtime::Task<void> {
      std::vector<Card> cards;
      {
        auto held = co_await b->pending_lock.lock();
        cards = server::cards_from_pending(b->book.pending);
      }
      auto forwarding = cards::forward_card_list(r, std::move(cards));
      co_await std::move(forwarding);
    }(road, bridge));
  }

  server::ResolutionReceiver add_waiting(Pending entry) {
    auto [sender, receiver] = server::reply_slot(rt.executor());
    entry.reply.emplace(std::move(sender));
    run(add_entry(*bridge, std::move(entry)));
    return std::move(receiver);
  }

  server::ResolutionReceiver add_waiting(std::string id) {
    auto [sender, receiver] = server::reply_slot(rt.executor());
    run(add_entry(*bridge, waiting_entry(std::move(id), std::move(sender))));
    return std::move(receiver);
  }

  void store_cards(std::vector<Card> cards) {
    run([](AppState& s, std::vector<Card> list) -> runtime::Task<void> {
      auto stored = co_await s.cards.lock();
      *stored = std::move(list);
    }(state, std::move(cards)));
  }

  std::vector<Card> stored_cards() {
    return run([](AppState& s) -> runtime::Task<std::vector<Card>> {
      auto stored = co_await s.cards.lock();
      co_return *stored;
    }(state));
  }

  // Declared first: whatever the tests keep on it goes before it does.
  runtime::Runtime rt{runtime::RuntimeOptions{.workers = 2, .blocking_threads = 1}};
  RecordingShell shell;
  RoadSeams seams = shell.seams();
  AppState state;
  std::shared_ptr<server::BridgeState> bridge;
  dorvel::DorvelRecord dorvel;
  Road road{state.cards, state.running_bridge, state.selftest_paused, seams, rt.blocking_executor(), dorvel};
};

}  // namespace tamboa::app::app_test
