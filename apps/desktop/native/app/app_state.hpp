#pragma once
// The one shared record of the running application: five slots, each a
// value behind its own first-in-first-out asynchronous lock, so a task that
// waits for one slot never holds up a task that works with another, and the
// few program-wide flags, atomics read without a lock. The record itself is
// made once, before any window, command or task, and is never replaced;
// only the values in it change.
//
//   auto cards = co_await app.state.cards.lock();
//   *cards = std::move(list);          // unlocks when `cards` goes
//
// Code on the main thread never waits for a slot.
#include "bridge/config/stored_bridge.hpp"
#include "bridge/server/bridge_start.hpp"
#include "bridge/server/card.hpp"
#include "desktop/native/app/window_marks.hpp"
#include "desktop/native/selftest/selftest_run.hpp"
#include "platform/runtime/slot.hpp"
#include "platform/runtime/task.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamboa::app {

struct AppState {
  // The requests that wait for the user, as last broadcast.
  runtime::Slot<std::vector<Card>> cards;
  // A native text about the bridge start, waiting for the connect page.
  runtime::Slot<std::optional<std::string>> bridge_notice;
  // The guided self-test in progress; taken after running_bridge when
  // both are held.
  runtime::Slot<std::optional<selftest::SelftestRun>> selftest;
  // Empty until the bridge runs.
  runtime::Slot<std::optional<server::BridgeHandle>> running_bridge;
  // Token and port the running bridge accepts hook requests under.
  runtime::Slot<config::StoredBridge> credentials;

  // Set by the first main start; a later start only places the Dorvel
  // window again.
  std::atomic<bool> main_started{false};
  // A guided self-test holds the bridge's page flag as it is. Set and
  // cleared by the self-test commands.
  std::atomic<bool> selftest_paused{false};
  // Each look at the front card for the decision chords has a number; only
  // the newest look's answer is applied, so an older one that ends late
  // cannot undo a newer one.
  std::atomic<std::uint64_t> front_card_looks{0};
  // Which windows wait to be shown and which pages have loaded.
  windows::WindowMarks window_marks;
};

}  // namespace tamboa::app
