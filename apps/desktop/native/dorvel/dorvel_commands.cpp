#include "desktop/native/dorvel/dorvel_commands.hpp"

#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/dorvel/keyboard_focus.hpp"
#include "desktop/native/dorvel/monitors.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/pointer_route.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/dorvel/window_diagnostics.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <charconv>
#include <memory>
#include <cmath>
#include <cstdlib>

namespace tamboa::dorvel {
namespace {

std::string shortest(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc{}) return "0";
  return std::string(buf, end);
}

void repair_caption(place::DorvelShell& d, std::chrono::milliseconds wait) {
  auto job = [&d] {
    place::strip_window_frame(d, place::main_dorvel_label);
    const place::ClickThrough state = place::click_through_state(d, place::main_dorvel_label);
    if (state == place::ClickThrough::unknown) return;
    const bool on = state == place::ClickThrough::on;
    if (place::set_click_through(d, place::main_dorvel_label, on)) {
      place::record_click_through(d, place::main_dorvel_label, on);
    }
  };
  if (d.loop.on_main_thread()) {
    job();
    return;
  }
  shell::run_on_main_waiting(d.loop, job, wait);
}

// An undecorated popup never gets a caption back from a window manager;
// the check stays so a decorated window is repaired like on other systems.
// Asked on the main thread, where the display server is talked to.
bool has_caption(place::DorvelShell& d) {
  auto caption = std::make_shared<std::atomic<bool>>(false);
  place::DorvelShell* side = &d;
  shell::run_on_main_waiting(
      d.loop, [caption, side] { caption->store(pointer::has_caption(*side, place::main_dorvel_label)); },
      place::geometry_wait);
  return caption->load();
}

}  // namespace

bool bounds_unchanged(const place::DorvelShell& d, double width, double height, bool floating) {
  const auto last = d.record.last_bounds_request.get();
  if (!last || last->floating != floating) return false;
  if (std::fabs(width - last->width) >= 0.5 || std::fabs(height - last->height) >= 0.5) return false;
  const place::PlacementRequest placed = d.record.placement_request.get();
  return std::fabs(placed.width - last->width) <= 0.5 && std::fabs(placed.height - last->height) <= 0.5;
}

void remember_bounds_request(place::DorvelShell& d, const BoundsRequest& request) {
  d.record.last_bounds_request.with([&](std::optional<BoundsRequest>& last) {
    if (!last || last->generation <= request.generation) last = request;
  });
}

runtime::Task<void> set_dorvel_bounds(place::DorvelShell& d, double width, double height, bool floating,
                                      std::uint64_t arrival, BoundsOptions options) {
  const std::string label = place::main_dorvel_label;
  if (!place::window_exists(d, label)) co_return;
  if (!std::isfinite(width) || !std::isfinite(height)) co_return;
  diag::budgeted_window_line("bounds " + shortest(width) + "x" + shortest(height) + " floating=" + (floating ? "true" : "false"));
  const double w = place::clamp_request(width);
  const double h = place::clamp_request(height);
  if (d.record.open.load() && h < 80) {
    diag::budgeted_window_line("bounds-skip open=true " + shortest(w) + "x" + shortest(h));
    co_return;
  }
  std::uint64_t generation = 0;
  {
    // Placing asks the main thread for the displays on the way, so without
    // this an older request could hand over its placement after a newer one.
    std::lock_guard order(d.record.bounds_order);
    // The calls of one page turn start as tasks together and may reach this
    // in any order: one the page made before the newest here is overtaken,
    // or a shrink step of an animation could land after its last size and
    // cut the card.
    if (arrival != 0) {
      if (arrival < d.record.newest_bounds_arrival) co_return;
      d.record.newest_bounds_arrival = arrival;
    }
    if (bounds_unchanged(d, w, h, floating)) co_return;
    generation = d.record.bounds_generation.fetch_add(1) + 1;
    remember_bounds_request(d, {w, h, generation, floating});
    if (d.seams.hide_secondary_windows) d.seams.hide_secondary_windows();
    place::place_dorvel(d, label, w, h, floating);
  }
  pointer::reset_height_mismatch_clock(d);

  const double s = place::scale_factor(d, label).value_or(1);
  if (!place::positive_finite(s)) co_return;
  const std::int64_t target_w = std::llround(w * s);
  const std::int64_t target_h = std::llround(h * s);
  const auto expected_x = d.record.last_placed_x.get();
  const auto start = std::chrono::steady_clock::now();
  const auto executor = co_await boost::asio::this_coro::executor;
  boost::asio::steady_timer timer(executor);
  for (;;) {
    const auto size = place::window_size(d, label);
    const bool size_ok = size && std::llabs(static_cast<std::int64_t>(size->first) - target_w) <= 2 &&
                         std::llabs(static_cast<std::int64_t>(size->second) - target_h) <= 2;
    bool x_ok = true;
    if (expected_x) {
      const auto pos = place::outer_position(d, label);
      x_ok = pos && std::fabs(pos->first - *expected_x) <= 1;
    }
    const bool caption = has_caption(d);
    const bool in_time = std::chrono::steady_clock::now() - start < options.verify_limit;
    if (!(caption || !size_ok || !x_ok) || !in_time || d.record.bounds_generation.load() != generation) co_return;
    if (caption) repair_caption(d, options.repair_wait);
    timer.expires_after(options.poll);
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
}

nlohmann::json display_screens(place::DorvelShell& d) {
  if (!d.windows.exists(app_config::window_label::settings) && !d.windows.exists(place::main_dorvel_label)) {
    return nlohmann::json::array();
  }
  nlohmann::json array = nlohmann::json::array();
  for (const DisplayRecord& r : display_records(place::list_monitors(d.screen))) {
    array.push_back({{"id", r.id}, {"label", r.label}, {"width", r.width}, {"height", r.height}, {"primary", r.primary}});
  }
  return array;
}

// The window may take the keyboard from now on, but takes it only when the
// person clicks into the page or summons it: a card arriving while someone
// types elsewhere never takes their keys.
void set_dorvel_typing(place::DorvelShell& d, bool typing) {
  const bool was = d.record.typing.exchange(typing);
  if (was && !typing) {
    d.loop.run_on_main([&d] { place::give_keyboard_back(d); });
  } else if (!was && typing) {
    d.loop.run_on_main([&d] { place::note_focus_holder(d); });
  }
  place::apply_attributes_on_main(d, place::main_dorvel_label);
}

namespace {

using ipc::Answer;
using ipc::field;

struct TypingArgs {
  bool typing = false;
  static constexpr auto fields = std::tuple{field("typing", &TypingArgs::typing)};
};

struct RectsArgs {
  nlohmann::json rects;
  std::optional<nlohmann::json> outline;
  static constexpr auto fields = std::tuple{field("rects", &RectsArgs::rects), field("outline", &RectsArgs::outline)};
};

struct BoundsArgs {
  double width = 0;
  double height = 0;
  bool floating = false;
  static constexpr auto fields = std::tuple{field("width", &BoundsArgs::width), field("height", &BoundsArgs::height),
                                            field("floating", &BoundsArgs::floating)};
};

// The page's request is also kept as the requested bounds and the placed
// size as the current ones, which the main start and a summons place with.
runtime::Task<Answer> set_dorvel_bounds_command(place::DorvelShell& d, BoundsArgs args, const ipc::Request& request) {
  co_await set_dorvel_bounds(d, args.width, args.height, args.floating, request.arrival);
  d.record.requested_bounds.set({args.width, args.height, static_cast<std::uint8_t>(args.floating ? 1 : 0)});
  const place::PlacementRequest placed = d.record.placement_request.get();
  d.record.current_bounds.set({placed.width, placed.height, static_cast<std::uint8_t>(placed.floating ? 1 : 0)});
  co_return ipc::success();
}

Answer display_screens_command(place::DorvelShell& d, const ipc::NoArgs&) { return ipc::success(display_screens(d)); }

Answer set_hit_rects_command(place::DorvelShell& d, const RectsArgs& args) {
  return ipc::refused_or_null(pointer::set_hit_rects(d, args.rects, args.outline ? &*args.outline : nullptr));
}

Answer set_dorvel_typing_command(place::DorvelShell& d, const TypingArgs& args) {
  set_dorvel_typing(d, args.typing);
  return ipc::success();
}

constexpr ipc::Command<place::DorvelShell> dorvel_rows[] = {
    ipc::command<&display_screens_command>("display_screens"),
    ipc::command<&set_hit_rects_command>("set_hit_rects"),
    ipc::command<&set_dorvel_typing_command>("set_dorvel_typing"),
    ipc::command<&set_dorvel_bounds_command>("set_dorvel_bounds"),
};

}  // namespace

std::span<const ipc::Command<place::DorvelShell>> dorvel_commands() { return dorvel_rows; }

}  // namespace tamboa::dorvel
