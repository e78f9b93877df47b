/*
 * Decides whether a Dorvel window takes clicks or lets them fall through, and how soon to ask
 * again. set_hit_rects stores the page's rectangles in the shared record. On a tick, pass_wanted
 * compares the screen with the last pass; hit_test_closure tests the pointer against one window
 * and hands the answer to update_click_through, which acts only when the wanted state differs from
 * the recorded or the server's one. next_poll and poll_may_rest judge stillness by the PollState
 * that pass_wanted leaves behind.
 */
#include "desktop/native/dorvel/click_through.hpp"

#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/dorvel/hit_math.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace tamboa::pointer {
namespace {

// The input shape stands for the transparent extended style bit.
constexpr const char* through_style = "0x20";
// Both values serve only as text in the log lines; no decision rests on them.
constexpr const char* solid_style = "0x0";

// While a label is listed, hit_test ignores the rectangles stored for it; set_hit_rects takes the
// main label off the list when it stores new ones.
bool is_stale(const place::DorvelShell& d, std::string_view label) {
  return d.record.stale_rect_labels.with([&](const auto& labels) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
  });
}

std::optional<ScreenBox> box_of(const std::optional<shell::Rect>& r) {
  if (!r) return std::nullopt;
  return ScreenBox{r->x, r->y, place::sat_add(r->x, r->width), place::sat_add(r->y, r->height)};
}

}  // namespace

// Both arguments are parsed before the first write, so good rectangles with a bad outline leave
// the record as it was.
std::optional<std::string> set_hit_rects(place::DorvelShell& d, const nlohmann::json& rects,
                                         const nlohmann::json* outline) {
  auto parsed = parse_hit_rects(rects);
  if (!parsed) return std::string(bad_rects_error);
  std::vector<HitRectIn> painted;
  if (outline != nullptr && !outline->is_null()) {
    auto read = parse_hit_rects(*outline);
    if (!read) return std::string(bad_outline_error);
    painted = usable_hit_rects(*read);
  }
  // A missing or null outline stores an empty list, which also clears the outline of an earlier
  // call.
  d.record.painted_outline.set(std::move(painted));
  auto kept = usable_hit_rects(*parsed);
  d.record.hit_rects.with([&](auto& all) {
    auto it = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.first == place::main_dorvel_label; });
    if (it != all.end()) {
      it->second = std::move(kept);
    } else {
      all.emplace_back(place::main_dorvel_label, std::move(kept));
    }
    // Cleared only after the new rectangles are in; clearing the mark first would let the old ones
    // count again.
    d.record.stale_rect_labels.with([](std::vector<std::string>& labels) {
      std::erase(labels, std::string(place::main_dorvel_label));
    });
  });
  // The page may report before the window exists; its rectangles are then simply kept. Otherwise
  // the click-through is settled now instead of at the next pass. The queued call holds a
  // reference, so the shell must outlive it.
  if (d.windows.exists(place::main_dorvel_label)) {
    place::apply_region_on_main(d, place::main_dorvel_label);
    d.loop.run_on_main([&d] { hit_test_closure(d, place::main_dorvel_label); });
  }
  return std::nullopt;
}

WindowReading read_window(place::DorvelShell& d, std::string_view label,
                          const std::optional<shell::PointerState>& cursor) {
  return {cursor, d.screen.server_rect(label), place::window_scale(d.windows.scale(label))};
}

bool hit_test(place::DorvelShell& d, std::string_view label) {
  return hit_test(d, label, read_window(d, label, d.screen.pointer()));
}

// Without a window rectangle or a pointer the answer is false. Fresh rectangles decide alone; an
// empty or stale set does not mean "nothing to hit" but falls back to the window's box and the
// requested size.
bool hit_test(place::DorvelShell& d, std::string_view label, const WindowReading& seen) {
  const auto rects = d.record.hit_rects_of(label);
  const auto box = box_of(seen.rect);
  const auto& cursor = seen.cursor;
  if (!box || !cursor) return false;
  if (!rects.empty() && !is_stale(d, label)) return over_rects(*box, seen.scale, rects, cursor->x, cursor->y);
  const place::PlacementRequest request = d.record.placement_request.get();
  return over_window_or_request(*box, cursor->x, cursor->y, request.width, request.height, seen.scale,
                                request.desk_anchor);
}

void update_click_through(place::DorvelShell& d, std::string_view label, bool inside, const WindowReading& seen) {
  if (!place::is_dorvel_label(label)) return;
  // NaN, infinite and negative heights count as 0, and so does the result of dividing by a zero
  // scale.
  const auto usable = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  const double requested = usable(d.record.placement_request.get().height);
  const double actual = usable(seen.rect ? seen.rect->height / seen.scale : 0);
  // The larger height wins while a resize is under way. With 36 requested and a server height of
  // 90 at scale 1.5, the actual height is 60, so a window without rectangles counts as tall below.
  const double height = std::max(requested, actual);

  const auto& cursor = seen.cursor;
  const bool button_down = cursor && (cursor->left_down || cursor->right_down);
  bool through = !inside;
  // These cases keep the window solid even with the pointer outside: letting go of the input
  // during a press or a drag would send the rest of it to the window below.
  if (button_down || d.record.pointer_active.load() || (d.record.hit_rects_of(label).empty() && height > 40)) through = false;

  const bool was_inside = d.record.pointer_inside.with([&](auto& all) {
    for (auto& [l, in] : all) {
      if (l == label) {
        const bool before = in;
        in = inside;
        return before;
      }
    }
    // A label not seen before counts as having been outside, so its first entry is logged too.
    all.emplace_back(std::string(label), inside);
    return false;
  });
  if (inside && !was_inside) diag::budgeted_window_line("enter through=" + std::to_string(through ? 1 : 0) + " path=poll");

  const place::ClickThrough recorded = place::click_through_state(d, label);
  const bool known = recorded != place::ClickThrough::unknown;
  // An unknown state is set whatever is wanted. The record changes only after a successful call,
  // so a failed one is tried again at the next pass.
  if (!known || (recorded == place::ClickThrough::on) != through) {
    if (place::set_click_through(d, label, through)) {
      diag::budgeted_window_line("flip through=" + std::to_string(through ? 1 : 0) + " path=poll");
      place::record_click_through(d, label, through);
    }
    return;
  }
  // The record already agrees, but the server may have lost the state. An answer that cannot be
  // read is treated like a wrong one and the state is set again.
  const auto passes = d.screen.input_passes(label);
  if (passes && *passes == through) return;
  if (place::set_click_through(d, label, through)) {
    diag::budgeted_window_line("repair through=" + std::to_string(through ? 1 : 0) + " path=poll");
    place::record_click_through(d, label, through);
  }
}

bool pass_wanted(place::DorvelShell& d, PollState& state, std::chrono::steady_clock::time_point now) {
  const auto pointer = d.screen.pointer();
  const auto request = d.record.placement_request.get();
  const auto generation = d.record.bounds_generation.load();
  const bool active = d.record.pointer_active.load();
  // Two missing pointers count as the same place. The equal has_value test comes first, so the
  // stored pointer is read only when it exists.
  const bool same_place = pointer.has_value() == state.pointer.has_value() &&
                          (!pointer || (pointer->x == state.pointer->x && pointer->y == state.pointer->y));
  const bool same_keys = pointer.has_value() == state.pointer.has_value() &&
                         (!pointer || (pointer->left_down == state.pointer->left_down &&
                                       pointer->right_down == state.pointer->right_down &&
                                       pointer->esc_down == state.pointer->esc_down));
  const bool bounds_changed = request != state.request || generation != state.generation;

  // 2 stands for no main window, and the mirrors are then not asked at all. With the first two
  // mirrors visible the mask is 1 + 2 = 3.
  std::uint8_t main_visible = 2, mirrors = 0;
  if (d.windows.exists(place::main_dorvel_label)) {
    main_visible = d.windows.is_visible(place::main_dorvel_label) == std::optional<bool>(true) ? 1 : 0;
    for (std::size_t i = 0; i < place::mirror_labels.size(); ++i) {
      if (d.windows.exists(place::mirror_labels[i]) &&
          d.windows.is_visible(place::mirror_labels[i]) == std::optional<bool>(true)) {
        mirrors |= static_cast<std::uint8_t>(1u << i);
      }
    }
  }
  const bool visibility_changed = main_visible == 2 ? state.main_visible != 2
                                                    : state.main_visible == 2 || main_visible != state.main_visible ||
                                                          mirrors != state.mirrors_visible;
  const auto focused = d.screen.focused_window();
  const bool focus_changed = focused != state.focused;
  // Kept even when no pass runs. A change can go by without a pass only while everything is
  // hidden, and showing a window later differs from these values again. The request and generation
  // wait for a pass, so a placement changed while hidden is still noticed then.
  state.main_visible = main_visible;
  state.mirrors_visible = mirrors;
  state.focused = focused;

  // A missing main window is 2, not 0, so it does not count as hidden and the timed passes go on.
  const bool all_hidden = main_visible == 0 && mirrors == 0;
  // The first call runs a pass even when everything is hidden.
  const bool input = !state.passed || !same_keys || active;
  const bool due = !state.passed || now - state.last_pass >= pass_due_after;
  bool run = input;
  if (!all_hidden) run = run || !same_place || bounds_changed || visibility_changed || focus_changed || due;
  if (!run) {
    // A hidden window gets no timed passes: the half second starts again.
    if (all_hidden && due) state.last_pass = now;
    return false;
  }
  // Focus, visibility and timed passes leave last_change alone; otherwise the half-second pass
  // would keep the two seconds of stillness from ever being reached.
  if (!state.passed || !same_place || !same_keys || bounds_changed || active) state.last_change = now;
  // A pass caused only by pointer movement or a button does not ask for the windows to be put back
  // on top.
  state.refresh = !all_hidden && (visibility_changed || bounds_changed || focus_changed || due);
  state.pointer = pointer;
  state.request = request;
  state.generation = generation;
  state.last_pass = now;
  state.passed = true;
  return true;
}

namespace {

// The pointer is near a shown Dorvel window, by the window's last known
// place (no question to the display server).
bool near_a_window(const place::DorvelShell& d, const PollState& state) {
  // An unknown pointer, like an unknown geometry below, counts as near, so missing knowledge does
  // not by itself slow the poll.
  if (!state.pointer) return true;
  const int x = state.pointer->x, y = state.pointer->y;
  const auto near = [&](std::string_view label) {
    if (!d.windows.exists(label) || d.windows.is_visible(label) != std::optional<bool>(true)) return false;
    const auto g = d.windows.geometry(label);
    if (!g) return true;
    const shell::Rect& r = g->outer;
    // The right and bottom edges are exclusive: a window at x 100 with width 300 is near from -100
    // to 599.
    return x >= r.x - near_window && x < r.x + r.width + near_window && y >= r.y - near_window &&
           y < r.y + r.height + near_window;
  };
  if (near(place::main_dorvel_label)) return true;
  for (std::string_view mirror : place::mirror_labels) {
    if (near(mirror)) return true;
  }
  return false;
}

}  // namespace

// A drag wins over everything else. With height 36 and the last change 2.5 seconds ago the answer
// is slow; after 1 second it is fast if the pointer is near. A tall window is polled slowly only
// when the pointer is far away.
std::chrono::milliseconds next_poll(const place::DorvelShell& d, const PollState& state,
                                    std::chrono::steady_clock::time_point now, std::chrono::milliseconds fast,
                                    std::chrono::milliseconds slow) {
  constexpr double compact_height = 40;
  if (d.record.pointer_active.load()) return fast;
  const bool compact = d.record.placement_request.get().height <= compact_height;
  const bool still = state.passed && now - state.last_change >= still_after;
  return (compact && still) || !near_a_window(d, state) ? slow : fast;
}

// Stricter than the slow period: a far pointer is not enough, and a pending height mismatch keeps
// the poll going because its repair needs further ticks.
bool poll_may_rest(const place::DorvelShell& d, const PollState& state, std::chrono::steady_clock::time_point now) {
  constexpr double compact_height = 40;
  const bool compact = d.record.placement_request.get().height <= compact_height;
  const bool still = state.passed && now - state.last_change >= still_after;
  return compact && still && !d.record.pointer_active.load() && !d.record.height_mismatch_since.get();
}

// One reading serves both calls, so the buttons that can keep the window solid belong to the same
// moment as the position tested.
void hit_test_closure(place::DorvelShell& d, std::string_view label) {
  const WindowReading seen = read_window(d, label, d.screen.pointer());
  update_click_through(d, label, hit_test(d, label, seen), seen);
}

void set_ex_transparent(place::DorvelShell& d, std::string_view label, bool through) {
  const auto passes = d.screen.input_passes(label);
  // When the server already agrees, nothing is sent or logged. An unreadable state goes on and is
  // logged as the solid style.
  if (passes && *passes == through) return;
  const char* old_style = passes && *passes ? through_style : solid_style;
  const char* new_style = through ? through_style : solid_style;
  // An empty list and no value are opposites here: the first leaves no point that takes clicks,
  // the second gives back the whole window.
  if (through) {
    d.windows.set_input_shape(label, std::vector<shell::Rect>{});
  } else {
    d.windows.set_input_shape(label, std::nullopt);
  }
  diag::window_log_line(std::string("exstyle-set old=") + old_style + " new=" + new_style + " framechanged=1");
  if (d.record.pointer_active.load()) {
    diag::budgeted_window_line("drag-framechanged through=" + std::to_string(through ? 1 : 0) + " ex=" + old_style +
                " next=" + new_style);
  }
}

}  // namespace tamboa::pointer
