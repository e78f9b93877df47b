/*
 * Keeps the Dorvel window on the right display, hides or shrinks it under a full-screen cover, and
 * tells the bridge whether its page is alive. driver_task owns the DriverState and calls
 * driver_tick, which takes one snapshot of the screen and works through ordered steps, several of
 * which can end the tick. The steps share placement_key: a placement is skipped while its key is
 * unchanged, and leaving a cover clears the key to force a new one. When the screen is quiet, the
 * loop rests on a doorbell instead of ticking.
 */
#include "desktop/native/app/status_driver.hpp"

#include "bridge/diag/log_writer.hpp"
#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "bridge/server/page_liveness.hpp"
#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/cards/road.hpp"
#include "desktop/native/dorvel/desk_placement.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/placement_math.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"
#include "desktop/native/jump/window_pick.hpp"
#include "desktop/native/settings/load.hpp"
#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "platform/runtime/blocking_job.hpp"
#include "platform/runtime/doorbell.hpp"

#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

namespace tamboa::dorvel {
namespace {

constexpr std::string_view main_label = app_config::window_label::dorvel;
// Used to tell whether the active window belongs to this program; a window whose label is not
// listed here counts as another program's.
constexpr std::string_view own_labels[] = {app_config::window_label::dorvel,  app_config::window_label::settings,
                                           app_config::window_label::connect, app_config::window_label::onboard,
                                           app_config::window_label::sounds,  app_config::window_label::card};

// What one tick reads of the screen, in one visit to the main thread.
struct Seen {
  bool exists = false;
  place::MonitorList list;
  // The raw displays feed the cover check, while the list above serves placement.
  std::vector<shell::ScreenDisplay> displays;
  std::optional<shell::ActiveWindow> active;
  bool active_is_own = false;
  std::optional<shell::PointerState> pointer;
};

Seen look(place::DorvelShell& d) {
  Seen s;
  s.exists = d.windows.exists(main_label);
  // Without the main window the rest stays empty, so the tick can still judge liveness but stops
  // at the empty display list.
  if (!s.exists) return s;
  const auto displays = d.screen.displays();
  s.list = place::monitor_list_from(displays, d.screen.primary_display());
  s.displays = displays.value_or(std::vector<shell::ScreenDisplay>{});
  s.active = d.screen.active_window();
  if (s.active) {
    for (std::string_view label : own_labels) {
      if (d.windows.exists(label) && d.screen.native_id(label) == s.active->id) s.active_is_own = true;
    }
  }
  s.pointer = d.screen.pointer();
  return s;
}

std::optional<Seen> look_on_main(place::DorvelShell& d) {
  // Already on the main thread the look is taken directly: a job posted to this thread could not
  // run while the thread waits for it.
  if (d.loop.on_main_thread()) return look(d);
  struct Box {
    std::mutex mutex;
    std::optional<Seen> seen;
  };
  // Shared with the job, so that a job running after the wait has timed out still writes to live
  // memory and not to a finished stack frame.
  auto box = std::make_shared<Box>();
  place::DorvelShell* side = &d;
  const bool done = shell::run_on_main_waiting(
      d.loop,
      [box, side] {
        // The screen is read before the lock is taken, so the mutex guards only the hand-over.
        Seen seen = look(*side);
        std::lock_guard lock(box->mutex);
        box->seen = std::move(seen);
      },
      place::geometry_wait);
  if (!done) return std::nullopt;
  std::lock_guard lock(box->mutex);
  return box->seen;
}

// A question to the main thread that only says whether the window was there.
bool on_main_if_there(place::DorvelShell& d, std::function<void(place::DorvelShell&)> job) {
  // Shared for the same reason as the box in look_on_main. A false result can also mean that the
  // wait timed out, so it does not prove that the job never ran.
  auto there = std::make_shared<std::atomic<bool>>(false);
  place::DorvelShell* side = &d;
  const bool done = shell::run_on_main_waiting(
      d.loop,
      [there, side, job = std::move(job)] {
        if (!side->windows.exists(main_label)) return;
        job(*side);
        there->store(true);
      },
      place::geometry_wait);
  return done && there->load();
}

void emit_all(place::DorvelShell& d, std::string event, std::string payload) {
  // Posted without waiting; the strings move into the job, but the shell is held by reference and
  // must outlive it.
  d.loop.run_on_main([&d, event = std::move(event), payload = std::move(payload)] { d.windows.emit_all(event, payload); });
}

void cover_line(std::string_view text) {
  diag::append_log(diag::LogFile::dorvel, text);
  // The Dorvel log gets every line, the window log only those its budget grants.
  if (diag::take_window_log_line()) diag::window_log_line(text);
}

std::int64_t steady_ms(SteadyTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Empty when the process is unknown or its path cannot be read; a name is cut at 512 bytes.
std::string image_name(std::int64_t pid) {
  if (pid <= 0) return {};
  const auto path = platform::image_path(pid);
  if (!path) return {};
  return std::filesystem::path(*path).filename().string().substr(0, 512);
}

runtime::Task<bool> cards_waiting(app::AppHandle& app) {
  auto cards = co_await app.state.cards.lock();
  co_return !cards->empty();
}

// The slot's lock is held until the bridge has been told, because the pointer comes from the slot.
runtime::Task<void> tell_bridge(app::AppHandle& app, bool alive) {
  auto slot = co_await app.state.running_bridge.lock();
  server::BridgeState* bridge = app::bridge_in(*slot);
  if (bridge == nullptr) co_return;
  auto told = server::set_page_alive(*bridge, alive);
  co_await std::move(told);
}

// Keeps a live page's heartbeat fresh while a cover hides its window.
runtime::Task<void> keep_heartbeat(app::AppHandle& app) {
  auto slot = co_await app.state.running_bridge.lock();
  server::BridgeState* bridge = app::bridge_in(*slot);
  // Only a page already counted as alive is refreshed, so a cover cannot bring a dead page back to
  // life.
  if (bridge == nullptr || !bridge->page_alive.load()) co_return;
  auto told = server::set_page_alive(*bridge, true);
  co_await std::move(told);
}

runtime::Task<void> hide_for_cover(app::AppHandle& app, DriverState& st, const ForegroundFacts& facts, SteadyTime now) {
  place::DorvelShell& d = *app.dorvel;
  if (!st.hidden_by_cover) {
    // The state changes only if the window was really there to hide; after a timeout the next
    // covered tick tries again. hidden_since is set once, at the start of the cover.
    if (on_main_if_there(d, [](place::DorvelShell& s) { s.windows.hide(main_label); })) {
      st.hidden_by_cover = true;
      st.hidden_since = now;
      // A line cover stays marked: leaving the cover gives the window its
      // size back and tells the page, which still shows the line.
      cover_line(cover_hide_line(facts));
    }
  }
  // Mirrors and heartbeat are handled on every covered tick, not just the first.
  place::hide_mirrors(d);
  co_await keep_heartbeat(app);
}

// Without the log flag the window is shown but no end is logged, as when a hidden window turns
// into a line while the cover goes on.
void show_after_cover(app::AppHandle& app, DriverState& st, SteadyTime now, bool log) {
  place::raise_on_main_thread(*app.dorvel, main_label);
  st.hidden_by_cover = false;
  if (log) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - st.hidden_since).count();
    cover_line("cover show hidden_ms=" + std::to_string(ms));
  }
}

void line_for_cover(app::AppHandle& app, DriverState& st, const place::MonitorList& list, SteadyTime now) {
  place::DorvelShell& d = *app.dorvel;
  if (st.hidden_by_cover) show_after_cover(app, st, now, false);
  const place::MonitorEntry* display = primary_or_first(list);
  if (display == nullptr) return;
  const std::string key = line_key(*display);
  // The key makes the resize and the event happen once per display state; later ticks under the
  // same cover stop here.
  if (st.placement_key == key) return;
  place::set_window_rect_on_main(d, main_label, display->x, display->y, display->width, line_height(*display));
  emit_all(d, "dorvel-cover", "\"line\"");
  st.placement_key = key;
  st.line_cover = true;
}

// Called on every tick without a cover and does nothing unless one of the two flags is set.
// Clearing the key makes the placement later in the same tick run even if neither display nor
// settings changed.
void end_cover(app::AppHandle& app, DriverState& st, SteadyTime now) {
  place::DorvelShell& d = *app.dorvel;
  if (st.hidden_by_cover) {
    show_after_cover(app, st, now, true);
    st.placement_key.reset();
  }
  if (st.line_cover) {
    // The request still holds the size wanted outside a cover, while the window itself has the
    // line's height.
    const place::PlacementRequest request = d.record.placement_request.get();
    place::apply_attributes_on_main(d, main_label);
    place::log_set_bounds(d, main_label, request.width, request.height);
    place::apply_attributes_on_main(d, main_label);
    emit_all(d, "dorvel-cover", "\"show\"");
    st.line_cover = false;
    st.placement_key.reset();
  }
}

void place_desk(app::AppHandle& app, DriverState& st, const settings::UiSettings& ui, const Seen& seen) {
  place::DorvelShell& d = *app.dorvel;
  // A window being dragged is left alone, and the key stays as it was, so placement is considered
  // again after the drag.
  if (d.record.drag_active.load()) return;
  std::optional<std::size_t> pointer_display;
  // The pointer's display enters the key only in mouse mode; otherwise moving between displays
  // would place the desk again for nothing.
  if (ui.display_mode == "mouse" && seen.pointer) pointer_display = display_at(seen.list, seen.pointer->x, seen.pointer->y);
  std::vector<DeskSpotKey> spots;
  for (const auto& s : ui.dorvel.desk_spots) spots.push_back({s.id, s.x, s.y, s.left});
  const std::string key = desk_key(ui.dorvel.desk_home, ui.dorvel.desk_side, ui.display_mode, ui.display_id,
                                   pointer_display, spots, seen.list);
  if (st.placement_key == key) return;
  const place::PlacementRequest request = d.record.placement_request.get();
  place::place_desk(d, main_label, ui, request.width, request.height);
  st.placement_key = key;
}

using Point = std::pair<std::int32_t, std::int32_t>;

// Doubling in 64 bits keeps large coordinates from overflowing. With x = -1920 and width 1920 the
// centre is (-3840 + 1920) / 2 = -960.
Point centre_of(const shell::Rect& r) {
  return {static_cast<std::int32_t>((std::int64_t{r.x} * 2 + r.width) / 2),
          static_cast<std::int32_t>((std::int64_t{r.y} * 2 + r.height) / 2)};
}

// The centre of the front card's agent window, found as a jump finds it;
// none without a card or such a window. The listing reads every window's
// process, so it runs on the blocking pool when there is one.
runtime::Task<std::optional<Point>> agent_point(app::AppHandle& app, const DriverLookups& lookups) {
  jump::JumpRequest request;
  {
    // Agent and title are copied so that the list is not locked during the slow window listing.
    auto cards = co_await app.state.cards.lock();
    if (cards->empty()) co_return std::nullopt;
    request.agent = cards->front().agent_label;
    request.title = cards->front().title;
  }
  shell::TopWindows& top = app.dorvel->screen.top_windows();
  // A lookup passed in by the caller replaces the real process query.
  const jump::ExeOf exe_of = lookups.exe_of ? lookups.exe_of : jump::ExeOf(&jump::exe_of_process);
  auto find = [&top, request, exe_of]() -> std::optional<Point> {
    const auto listed = top.list();
    if (!listed) return std::nullopt;
    const auto found = jump::candidates(*listed, exe_of);
    const auto pick = jump::pick_window(request, found);
    if (!pick) return std::nullopt;
    // The window may have closed since it was listed, which also yields no point.
    const auto rect = top.rect(found[*pick].window);
    if (!rect) return std::nullopt;
    return centre_of(*rect);
  };
  if (app.runtime == nullptr) co_return find();
  auto found = co_await runtime::run_blocking_or_none(app.runtime->blocking_executor(), find);
  // The outer optional is empty when the job gave no result, the inner one when no window was
  // found; both become none.
  co_return found ? *found : std::nullopt;
}

runtime::Task<void> follow_display(app::AppHandle& app, DriverState& st, const settings::UiSettings& ui,
                                   const Seen& seen, SteadyTime now, const DriverLookups& lookups) {
  place::DorvelShell& d = *app.dorvel;
  const place::DisplayChoice choice = place::display_choice(d);
  const std::string last = place::last_display(d);
  std::optional<std::pair<std::int32_t, std::int32_t>> point;
  // The pointer wins when it can be read. The active window's centre stands in for it only in
  // mouse mode, and never when that window is our own.
  if (seen.pointer) {
    point = std::pair{seen.pointer->x, seen.pointer->y};
  } else if (choice.mode == place::DisplayMode::mouse && seen.active && !seen.active_is_own && seen.active->rect) {
    const auto& r = *seen.active->rect;
    point = centre_of(r);
  }
  const place::MonitorEntry* target = nullptr;
  switch (choice.mode) {
    case place::DisplayMode::mouse:
      if (point) {
        if (auto i = display_at(seen.list, point->first, point->second)) target = &seen.list.entries[*i];
      }
      break;
    case place::DisplayMode::screen:
      target = display_named(seen.list, choice.display_id);
      break;
    case place::DisplayMode::agent:
      if (const auto at = co_await agent_point(app, lookups)) {
        if (auto i = display_at(seen.list, at->first, at->second)) target = &seen.list.entries[*i];
      }
      break;
    // These modes pick no target here and take the fallback below, as does a mode whose display
    // was not found.
    case place::DisplayMode::primary:
    case place::DisplayMode::every:
      break;
  }
  if (target == nullptr) target = primary_or_first(seen.list);
  if (target == nullptr) co_return;

  // Only a change of display in mouse mode can be held back, so the card list is locked only then.
  if (choice.mode == place::DisplayMode::mouse && target->label != last) {
    const bool waiting = co_await cards_waiting(app);
    if (follow_held(st, target->label, now, waiting, d.record.typing.load())) {
      // While held, the window stays on its last display; if that one is gone, the primary or
      // first display is used.
      const place::MonitorEntry* on = display_named(seen.list, last);
      target = on != nullptr ? on : primary_or_first(seen.list);
    }
  }

  // Built from the final target, so a held window yields its old key and returns below. The key is
  // stored only after placing, so each early exit before that leaves the next tick free to retry.
  const std::string key = follow_key(ui.display_mode, ui.display_id, *target, seen.list.entries.size(), ui.style,
                                     ui.dorvel.float_gap, ui.dorvel.float_x);
  if (st.placement_key == key) co_return;
  const place::PlacementRequest request = d.record.placement_request.get();
  // An infinite or NaN width cannot be placed; the key is left alone so that a later request is
  // picked up.
  if (!std::isfinite(request.width)) co_return;
  const place::MonitorEntry display = *target;
  auto [x, y] = place::attached_origin(display, request.width, request.floating, ui.dorvel.float_gap);
  // The first placement has no last display and therefore runs without the relocation events and
  // the pause.
  const bool relocating = !last.empty() && last != display.label;
  if (relocating) {
    emit_all(d, "dorvel-relocate", "\"out\"");
    co_await app::sleep_for(relocate_pause);
  }
  // The window may have closed during the pause.
  if (!place::window_exists(d, main_label)) co_return;
  // A dragged floating window keeps its own horizontal place; only x is replaced, y stays as the
  // attachment gave it.
  if (request.floating && ui.dorvel.float_drag && ui.dorvel.float_x) {
    x = place::float_x(display.x, display.width, ui.dorvel.float_x, request.width, place::usable_scale(display.scale));
  }
  place::set_bounds(d, main_label, x, y, request.width, request.height, "follow", d.record.reveal_generation());
  place_mirrors(d, main_label, request.floating);
  place::set_last_display(d, display.label);
  st.placement_key = key;
  if (relocating) emit_all(d, "dorvel-relocate", "\"in\"");
}

}  // namespace

// Two clocks: the steady one for durations and heartbeats, unaffected by clock changes, and the
// wall clock for the hour's end, which is stored as Unix seconds.
DriverClock system_driver_clock() {
  return {[] { return std::chrono::steady_clock::now(); }, [] { return platform::unix_seconds(); }};
}

runtime::Task<void> driver_tick(app::AppHandle app, DriverState& st, DriverClock clock, DriverLookups lookups) {
  if (app.dorvel == nullptr) co_return;
  place::DorvelShell& d = *app.dorvel;
  const SteadyTime now = clock.steady();
  const std::uint64_t unix_now = clock.unix_seconds();

  // An hour's hiding that is over ends here too: a page reloaded during the
  // hour has no timer left to bring the window back.
  std::uint64_t until = d.record.hidden_until.load();
  // The exchange clears only the value just judged to be over; if a new hour was set in between,
  // it fails and the new hour stands.
  if (hour_over(until, unix_now) && d.record.hidden_until.compare_exchange_strong(until, 0) &&
      d.record.revealed.load()) {
    place::raise_on_main_thread(d, main_label);
  }

  const auto seen = look_on_main(d);
  // If the main thread did not answer in time the tick is dropped before liveness or placement is
  // touched.
  if (!seen) co_return;

  // Step 1: the page's liveness.
  const LivenessInput in{seen->exists,
                         d.record.page_live.load(),
                         app.state.selftest_paused.load(),
                         d.record.hidden_until.load(),
                         unix_now,
                         d.record.page_heartbeat_ms.load(),
                         steady_ms(now)};
  switch (liveness(in)) {
    case Liveness::hand_back:
      // The exchange reports the end to the bridge once; later ticks find false and stay silent.
      if (d.record.page_live.exchange(false)) co_await tell_bridge(app, false);
      co_return;
    case Liveness::refresh:
      co_await tell_bridge(app, true);
      break;
    case Liveness::stale:
      // A page hidden by a cover may be held back from beating; the cover
      // keeps its heartbeat instead.
      if (!st.hidden_by_cover) co_await tell_bridge(app, false);
      break;
    case Liveness::leave:
      break;
  }

  // Step 2.
  if (!d.record.revealed.load()) co_return;

  // Step 3: the displays.
  if (seen->list.entries.empty()) co_return;
  const std::string signature = display_signature(seen->list);
  // The page hears of the displays only when their signature changes, which includes the first
  // tick that gets here.
  if (signature != st.display_signature) {
    st.display_signature = signature;
    std::string payload;
    write_display_record(display_records(seen->list), payload);
    emit_all(d, "screen-info", payload);
    diag::append_log(diag::LogFile::dorvel, "screen-info count=" + std::to_string(seen->list.entries.size()));
  }

  // Steps 4 and 5: the active window and the cover's count.
  std::optional<ForegroundInput> input;
  if (seen->active) input = ForegroundInput{*seen->active, seen->active_is_own, image_name(seen->active->pid)};
  const ForegroundFacts facts = foreground_facts(input, display_boxes(seen->displays));
  const bool wanted = count_cover_candidate(st, facts);

  // Step 6.
  const settings::UiSettings ui = settings::load_ui_settings();
  const bool desk = ui.style == "desk";
  // Kept in the state for driver_task's own counting and in the record for readers outside the
  // driver.
  st.follows_pointer = ui.display_mode == "mouse";
  d.record.driver_follows_pointer.store(st.follows_pointer);

  // Step 7: the cover.
  bool waiting = false;
  if (wanted && ui.dorvel.hide_fullscreen) waiting = co_await cards_waiting(app);
  switch (cover_action(wanted, ui.dorvel.hide_fullscreen, desk, waiting)) {
    case CoverAction::hide:
      // Both cover actions end the tick, or the placement below would undo them.
      co_await hide_for_cover(app, st, facts, now);
      co_return;
    case CoverAction::line:
      line_for_cover(app, st, seen->list, now);
      co_return;
    case CoverAction::none:
      end_cover(app, st, now);
      break;
  }

  // Steps 8 and 9.
  if (desk) {
    place_desk(app, st, ui, *seen);
    co_return;
  }
  co_await follow_display(app, st, ui, *seen, now, lookups);
}

runtime::Task<void> driver_task(app::AppHandle app) {
  if (app.dorvel == nullptr) co_return;
  place::DorvelShell& d = *app.dorvel;
  const DriverClock clock = system_driver_clock();
  // Lives in this coroutine's frame, so covers, keys and counts carry over from tick to tick.
  DriverState state = driver_start_state(clock.steady());
  auto bell = std::make_shared<runtime::Doorbell>(co_await boost::asio::this_coro::executor);
  d.record.activity_bell.set(bell);
  // What the driver heard of the screen: the pointer's motion only while
  // it follows the pointer.
  const auto heard_now = [&] {
    return d.record.screen_activity.load() + (state.follows_pointer ? d.record.pointer_motion.load() : 0);
  };
  std::uint64_t heard = heard_now();
  int quiet = 0;
  const auto may_rest = [&]() -> runtime::Task<bool> {
    // If the screen is not being watched, silence proves nothing, so the driver keeps ticking.
    if (!d.record.screen_watched.load()) co_return false;
    const bool waiting = co_await cards_waiting(app);
    co_return driver_may_rest(state, waiting, d.record.hidden_until.load());
  };
  co_await app::sleep_for(driver_period);
  for (;;) {
    co_await driver_tick(app, state, clock);
    const std::uint64_t now_heard = heard_now();
    // Counts ticks in a row that heard nothing: starting at 7, hearing 7 gives quiet 1, then
    // hearing 9 sets it back to 0 and makes 9 the new mark.
    quiet = now_heard == heard ? quiet + 1 : 0;
    heard = now_heard;
    // may_rest locks the card list, so it is asked only after enough quiet ticks.
    if (quiet < driver_quiet_ticks || !co_await may_rest()) {
      co_await app::sleep_for(driver_period);
      continue;
    }
    // Nothing on the screen moves: rest until it does, looking once a
    // second (without the screen) whether a card came or the hour began.
    for (;;) {
      const bool rung = co_await bell->wait_for(driver_rest_check);
      // A ring alone does not end the rest; the watched count must have moved too. Otherwise
      // may_rest is asked again, after a ring or a timeout.
      if (rung && heard_now() != heard) break;
      if (!co_await may_rest()) break;
    }
    // A full run of quiet ticks is needed before the next rest.
    quiet = 0;
    heard = heard_now();
  }
}

}  // namespace tamboa::dorvel
