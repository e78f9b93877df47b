#include "desktop/native/dorvel/pointer_poll.hpp"

#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/dorvel/pointer_route.hpp"
#include "platform/runtime/doorbell.hpp"
#include "platform/runtime/sleep.hpp"

#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tamboa::pointer {
namespace {

constexpr std::string_view dorvel_label = app_config::window_label::dorvel;

// A resting poll still looks once in a while, should an event go missing.
constexpr std::chrono::seconds resting_check{30};
// A main thread busy for longer than this does not hold the poll up.
constexpr std::chrono::seconds tick_wait{1};

struct Poll {
  explicit Poll(const runtime::Executor& executor) : activity(executor), ticked(executor) {}
  PollState state;  // touched on the main thread only
  // Rung on the main thread: by the screen's activity; at each tick's end.
  runtime::Doorbell activity;
  runtime::Doorbell ticked;
  // The next wait, chosen on the main thread at each tick: a period in
  // milliseconds, or 0 to rest until the screen reports activity.
  std::atomic<std::int64_t> period{0};
  bool watching = false;  // the screen reports its activity
};

void poll_tick(place::DorvelShell& d, Poll& poll, std::chrono::milliseconds fast, std::chrono::milliseconds slow) {
  PollState& state = poll.state;
  if (!d.windows.exists(dorvel_label)) {
    poll.period.store(fast.count());
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto before = state.pointer;
  // Read every tick, so a press reported now is one since the last tick.
  const bool clicked = d.screen.left_pressed_since();
  if (pass_wanted(d, state, now)) {
    // The pointer or a button moved, or the placement changed: the driver
    // hears of it.
    if (state.last_change == now) {
      const bool same_keys = before && state.pointer && before->left_down == state.pointer->left_down &&
                             before->right_down == state.pointer->right_down &&
                             before->esc_down == state.pointer->esc_down;
      dorvel::note_screen_activity(d.record, same_keys);
    }
    route_reading(d, state.press, before, state.pointer, clicked, state.refresh);
  } else if (clicked) {
    // Pressed and let go between two ticks, the pointer where it was.
    route_reading(d, state.press, state.pointer, state.pointer, true);
  }
  const bool rest = poll.watching && poll_may_rest(d, state, now);
  // Resting, the first movement wakes it; moving, it polls.
  d.screen.watch_motion(rest);
  poll.period.store(rest ? 0 : next_poll(d, state, now, fast, slow).count());
}

}  // namespace

runtime::Task<void> poll_task(place::DorvelShell& shell, std::chrono::milliseconds fast,
                              std::chrono::milliseconds slow) {
  place::DorvelShell* d = &shell;
  // Lives as long as the task, which never ends.
  auto poll = std::make_shared<Poll>(co_await boost::asio::this_coro::executor);
  poll->period = fast.count();
  // The jobs and the handler hold the poll weakly: its bells go with the
  // task, before the runtime they ring on.
  const std::weak_ptr<Poll> weak = poll;
  d->loop.run_on_main([d, weak] {
    const auto poll = weak.lock();
    if (!poll) return;
    poll->watching = d->screen.watch_activity([d, weak](bool moved_only) {
      if (const auto poll = weak.lock()) poll->activity.ring();
      dorvel::note_screen_activity(d->record, moved_only);
    });
    d->record.screen_watched.store(poll->watching);
  });
  for (;;) {
    if (const std::int64_t period = poll->period.load(); period > 0) {
      co_await runtime::sleep_for(std::chrono::milliseconds(period));
    } else {
      co_await poll->activity.wait_for(resting_check);
    }
    d->loop.run_on_main([d, weak, fast, slow] {
      const auto poll = weak.lock();
      if (!poll) return;
      poll_tick(*d, *poll, fast, slow);
      poll->ticked.ring();
    });
    // The next wait is the one this tick chose.
    co_await poll->ticked.wait_for(tick_wait);
  }
}

}  // namespace tamboa::pointer
