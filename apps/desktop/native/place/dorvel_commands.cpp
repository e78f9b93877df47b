/*
 * Resizes the Dorvel window on request and answers commands about screens, hit rectangles and
 * typing. The run_ functions check the JSON arguments and pass plain values on to the functions
 * that do the work. A bounds change takes a new generation number, stores the request, places the
 * window and then polls until size and x match; a newer generation makes an older task stop. The
 * stored request also lets a repeated one end early.
 */
#include "desktop/native/place/dorvel_commands.hpp"

#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/place/click_through.hpp"
#include "desktop/native/place/dorvel_state.hpp"
#include "desktop/native/place/monitors.hpp"
#include "desktop/native/place/pixels.hpp"
#include "desktop/native/place/placement.hpp"
#include "desktop/native/place/window_attributes.hpp"
#include "desktop/native/place/window_geometry.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <charconv>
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

void budget_line(const std::string& text) {
  if (diag::take_window_log_line()) diag::window_log_line(text);
}

void repair_caption(place::DorvelShell& d, std::chrono::milliseconds wait) {
  auto job = [&d] {
    place::strip_window_frame(d, place::main_dorvel_label);
    const place::ClickThrough state = place::click_through_state(place::main_dorvel_label);
    if (state == place::ClickThrough::unknown) return;
    const bool on = state == place::ClickThrough::on;
    if (place::set_click_through(d, place::main_dorvel_label, on)) {
      place::record_click_through(place::main_dorvel_label, on);
    }
  };
  if (place::on_main_thread()) {
    job();
    return;
  }
  shell::run_on_main_waiting(d.loop, job, wait);
}

// An undecorated popup never gets a caption back from a window manager;
// the check stays so a decorated window is repaired like on other systems.
bool has_caption(place::DorvelShell&) { return false; }

}  // namespace

// Compares the request with the last one, and the last one with the current placement, which may
// have changed since. With 328x40 remembered and still placed, 328.4x40 counts as the same and
// 328.5x40 does not. With nothing remembered, or another floating value, the answer is false.
bool bounds_unchanged(double width, double height, bool floating) {
  const auto last = LAST_BOUNDS_REQUEST.get();
  if (!last || last->floating != floating) return false;
  if (std::fabs(width - last->width) >= 0.5 || std::fabs(height - last->height) >= 0.5) return false;
  const place::PlacementRequest placed = place::PLACEMENT_REQUEST.get();
  return std::fabs(placed.width - last->width) <= 0.5 && std::fabs(placed.height - last->height) <= 0.5;
}

void remember_bounds_request(const BoundsRequest& request) {
  // The comparison and the store share one lock, so a late task with generation 4 cannot overwrite
  // the request of generation 5.
  LAST_BOUNDS_REQUEST.with([&](std::optional<BoundsRequest>& last) {
    if (!last || last->generation <= request.generation) last = request;
  });
}

runtime::Task<void> set_dorvel_bounds(place::DorvelShell& d, double width, double height, bool floating,
                                      BoundsOptions options) {
  const std::string label = place::main_dorvel_label;
  if (!place::window_exists(d, label)) co_return;
  if (!std::isfinite(width) || !std::isfinite(height)) co_return;
  budget_line("bounds " + shortest(width) + "x" + shortest(height) + " floating=" + (floating ? "true" : "false"));
  const double w = place::clamp_request(width);
  const double h = place::clamp_request(height);
  // While the open flag is set, a height under 80 after clamping is ignored. This comes before the
  // generation step, so a skipped request doesn't cancel one that is still being verified.
  if (DORVEL_OPEN.load() && h < 80) {
    budget_line("bounds-skip open=true " + shortest(w) + "x" + shortest(h));
    co_return;
  }
  // Clamped values are compared because clamped values are what gets remembered.
  if (bounds_unchanged(w, h, floating)) co_return;
  const std::uint64_t generation = BOUNDS_GENERATION.fetch_add(1) + 1;
  remember_bounds_request({w, h, generation, floating});
  if (d.seams.hide_secondary_windows) d.seams.hide_secondary_windows();
  // Another request may have started while the other windows were being hidden; this older one
  // must then not place the window over it.
  if (BOUNDS_GENERATION.load() != generation) co_return;
  place::place_dorvel(d, label, w, h, floating);
  if (d.seams.reset_height_mismatch_clock) d.seams.reset_height_mismatch_clock();

  const double s = place::scale_factor(d, label).value_or(1);
  if (!place::positive_finite(s)) co_return;
  // Sizes are compared in physical pixels: at scale 1.5, 328x40 becomes 492x60, and a width from
  // 490 to 494 is accepted.
  const std::int64_t target_w = std::llround(w * s);
  const std::int64_t target_h = std::llround(h * s);
  const auto expected_x = place::LAST_PLACED_X.get();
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
    // Ends when everything matches, the time limit has passed or a newer request has taken over.
    // The caller sees the same plain return in each case, so a timeout is not reported. The loop
    // does not place the window again.
    if (!(caption || !size_ok || !x_ok) || !in_time || BOUNDS_GENERATION.load() != generation) co_return;
    if (caption) repair_caption(d, options.repair_wait);
    timer.expires_after(options.poll);
    co_await timer.async_wait(boost::asio::use_awaitable_t<runtime::Executor>{});
  }
}

// With neither the settings window nor the main one present, the answer is an empty array and the
// monitors are not listed.
std::string display_screens(place::DorvelShell& d) {
  std::string label;
  if (d.windows.exists(app_config::window_label::settings)) {
    label = app_config::window_label::settings;
  } else if (d.windows.exists(place::main_dorvel_label)) {
    label = place::main_dorvel_label;
  } else {
    return "[]";
  }
  std::string text;
  write_display_record(display_records(place::list_monitors(d.screen)), text);
  return text;
}

void set_dorvel_typing(place::DorvelShell& d, bool typing) {
  // The exchange sets the flag before the attributes are applied and gives the old value in the
  // same step. Only a change from false to true asks for focus; a repeated true just reapplies the
  // attributes.
  const bool was = place::DORVEL_TYPING.exchange(typing);
  place::apply_attributes_on_main(d, place::main_dorvel_label);
  if (typing && !was) {
    d.loop.run_on_main([&d] {
      // Existence is checked when the job runs, as the window may have gone since it was queued.
      if (d.windows.exists(place::main_dorvel_label)) d.screen.focus(place::main_dorvel_label);
    });
  }
}

std::string argument_error(std::string_view command, std::string_view argument) {
  return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) + "`";
}

CommandAnswer run_display_screens(place::DorvelShell& d, const nlohmann::json&) {
  return {true, display_screens(d), {}};
}

CommandAnswer run_set_hit_rects(place::DorvelShell& d, const nlohmann::json& args) {
  // Only presence is checked here; pointer::set_hit_rects judges the value, and its error text is
  // passed on unchanged.
  if (!args.is_object() || !args.contains("rects")) return {false, "null", argument_error("set_hit_rects", "rects")};
  if (auto error = pointer::set_hit_rects(d, args["rects"])) return {false, "null", *error};
  return {true, "null", {}};
}

CommandAnswer run_set_dorvel_typing(place::DorvelShell& d, const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("typing") || !args["typing"].is_boolean()) {
    return {false, "null", argument_error("set_dorvel_typing", "typing")};
  }
  set_dorvel_typing(d, args["typing"].get<bool>());
  return {true, "null", {}};
}

// The arguments are taken by value so the coroutine owns them across its suspensions. Keys are
// checked in the order width, height, floating, and the first bad one is named in the error.
runtime::Task<CommandAnswer> run_set_dorvel_bounds(place::DorvelShell& d, nlohmann::json args) {
  for (const char* key : {"width", "height"}) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_number()) {
      co_return CommandAnswer{false, "null", argument_error("set_dorvel_bounds", key)};
    }
  }
  if (!args.contains("floating") || !args["floating"].is_boolean()) {
    co_return CommandAnswer{false, "null", argument_error("set_dorvel_bounds", "floating")};
  }
  const double width = args["width"].get<double>();
  const double height = args["height"].get<double>();
  const bool floating = args["floating"].get<bool>();
  co_await set_dorvel_bounds(d, width, height, floating);
  co_return CommandAnswer{true, "null", {}};
}

}  // namespace tamboa::dorvel
