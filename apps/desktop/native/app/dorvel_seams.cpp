#include "desktop/native/app/dorvel_seams.hpp"

#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/dorvel/keyboard_focus.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/pointer_route.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/dorvel/window_diagnostics.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"
#include "platform/runtime/doorbell.hpp"

#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <memory>
#include <string>

namespace tamboa::app::seams {
namespace {

constexpr std::string_view dorvel_label = app_config::window_label::dorvel;

// A resting poll still looks once in a while, should an event go missing.
constexpr std::chrono::seconds resting_check{30};
// A main thread busy for longer than this does not hold the poll up.
constexpr std::chrono::seconds tick_wait{1};

int logical(double physical, double scale) { return static_cast<int>(std::lround(physical / scale)); }

}  // namespace

std::vector<Monitor> monitors(AppHandle& app) {
  return app.dorvel ? dorvel_monitors(*app.dorvel) : std::vector<Monitor>{};
}

std::vector<Monitor> dorvel_monitors(place::DorvelShell& d) {
  // The two lists skip the same displays, so their entries pair up.
  const place::MonitorList list = place::monitors_on_main(d);
  const place::WorkAreaList work = place::monitor_geometry(d);
  std::vector<Monitor> out;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const place::MonitorEntry& m = list.entries[i];
    const double s = m.scale > 0 && std::isfinite(m.scale) ? m.scale : 1;
    Monitor monitor;
    monitor.area = {logical(m.x, s), logical(m.y, s), logical(m.width, s), logical(m.height, s)};
    monitor.work_area = monitor.area;
    if (i < work.entries.size() && work.entries[i].label == m.label) {
      const place::WorkArea& w = work.entries[i];
      monitor.work_area = {logical(w.x, s), logical(w.y, s), logical(w.width, s), logical(w.height, s)};
    }
    monitor.primary = list.primary == i;
    out.push_back(monitor);
  }
  return out;
}

void place_dorvel(AppHandle& app, double width, double height, bool floating) {
  if (app.dorvel == nullptr) return;
  app.dorvel->record.current_bounds.with([&](dorvel::Bounds& now) {
    now.width = width;
    now.height = height;
  });
  place::place_dorvel(*app.dorvel, dorvel_label, width, height, floating);
}

void reapply_dorvel_placement(AppHandle& app) {
  if (app.dorvel == nullptr) return;
  if (!app.dorvel->record.revealed.load()) {
    // Parked and still hidden: only the placement.
    const place::PlacementRequest request = app.dorvel->record.placement_request.get();
    place::place_dorvel(*app.dorvel, dorvel_label, request.width, request.height, request.floating);
    return;
  }
  settings::reapply_dorvel_placement(*app.dorvel, dorvel_label);
}

void raise_on_main_thread(AppHandle& app) {
  if (app.dorvel == nullptr || !app.dorvel->record.revealed.load()) return;
  place::raise_on_main_thread(*app.dorvel, dorvel_label);
}

void hide_mirrors(AppHandle& app) {
  if (app.dorvel != nullptr) place::hide_mirrors(*app.dorvel);
}

void apply_dorvel_attributes(AppHandle& app, std::string_view label) {
  if (app.dorvel != nullptr) place::apply_dorvel_attributes(*app.dorvel, label);
}

void page_pressed(AppHandle& app, std::string_view label) {
  if (app.dorvel != nullptr) place::page_pressed(*app.dorvel, label);
}

void check_window_region(AppHandle& app, std::string_view label) {
  if (app.dorvel != nullptr) place::check_window_region(*app.dorvel, label);
}

void apply_attributes_on_main(AppHandle& app) {
  if (app.dorvel != nullptr) place::apply_attributes_on_main(*app.dorvel, dorvel_label);
}

void post_window_refresh(AppHandle& app, std::string_view label) {
  if (app.dorvel != nullptr) dorvel::post_window_refresh(*app.dorvel, label);
}

void strip_window_frame(AppHandle& app, std::string_view label) {
  if (app.dorvel != nullptr) place::strip_window_frame(*app.dorvel, label);
}

ClickThrough click_through_state(AppHandle& app, std::string_view label) {
  if (app.dorvel == nullptr) return ClickThrough::unknown;
  switch (place::click_through_state(*app.dorvel, label)) {
    case place::ClickThrough::off:
      return ClickThrough::off;
    case place::ClickThrough::on:
      return ClickThrough::on;
    case place::ClickThrough::unknown:
      break;
  }
  return ClickThrough::unknown;
}

bool set_click_through(AppHandle& app, std::string_view label, ClickThrough state) {
  if (app.dorvel == nullptr || state == ClickThrough::unknown) return false;
  return place::set_click_through(*app.dorvel, label, state == ClickThrough::on);
}

void record_click_through(AppHandle& app, std::string_view label, ClickThrough state) {
  if (app.dorvel != nullptr && state != ClickThrough::unknown) {
    place::record_click_through(*app.dorvel, label, state == ClickThrough::on);
  }
}

namespace {

struct Poll {
  explicit Poll(const runtime::Executor& executor) : activity(executor), ticked(executor) {}
  pointer::PollState state;  // touched on the main thread only
  // Rung on the main thread: by the screen's activity; at each tick's end.
  runtime::Doorbell activity;
  runtime::Doorbell ticked;
  // The next wait, chosen on the main thread at each tick: a period in
  // milliseconds, or 0 to rest until the screen reports activity.
  std::atomic<std::int64_t> period{0};
  bool watching = false;  // the screen reports its activity
};

void poll_tick(place::DorvelShell& d, Poll& poll, std::chrono::milliseconds fast, std::chrono::milliseconds slow) {
  pointer::PollState& state = poll.state;
  if (!d.windows.exists(dorvel_label)) {
    poll.period.store(fast.count());
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto before = state.pointer;
  // Read every tick, so a press reported now is one since the last tick.
  const bool clicked = d.screen.left_pressed_since();
  if (pointer::pass_wanted(d, state, now)) {
    // The pointer or a button moved, or the placement changed: the driver
    // hears of it.
    if (state.last_change == now) {
      const bool same_keys = before && state.pointer && before->left_down == state.pointer->left_down &&
                             before->right_down == state.pointer->right_down &&
                             before->esc_down == state.pointer->esc_down;
      dorvel::note_screen_activity(d.record, same_keys);
    }
    pointer::route_reading(d, state.press, before, state.pointer, clicked, state.refresh);
  } else if (clicked) {
    // Pressed and let go between two ticks, the pointer where it was.
    pointer::route_reading(d, state.press, state.pointer, state.pointer, true);
  }
  const bool rest = poll.watching && pointer::poll_may_rest(d, state, now);
  // Resting, the first movement wakes it; moving, it polls.
  d.screen.watch_motion(rest);
  poll.period.store(rest ? 0 : pointer::next_poll(d, state, now, fast, slow).count());
}

}  // namespace

runtime::Task<void> poll_task(AppHandle app) {
  if (app.dorvel == nullptr) co_return;
  place::DorvelShell* d = app.dorvel;
  // Lives as long as the task, which never ends.
  auto poll = std::make_shared<Poll>(co_await boost::asio::this_coro::executor);
  poll->period = app.timings.pointer_poll.count();
  const auto fast = app.timings.pointer_poll, slow = app.timings.pointer_poll_still;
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
      co_await sleep_for(std::chrono::milliseconds(period));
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

void enum_own_windows(AppHandle& app, std::string_view text) {
  if (app.dorvel != nullptr) pointer::enum_own_windows(*app.dorvel, text);
}

void window_event(AppHandle& app, const shell::WindowEvent& event) {
  if (app.dorvel != nullptr) pointer::window_event(*app.dorvel, event);
}


}  // namespace tamboa::app::seams
