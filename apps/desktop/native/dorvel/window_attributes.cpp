/*
 * Gives a Dorvel window its look and behaviour, and repairs both when they are lost. Showing goes
 * through raise_on_main into apply_dorvel_attributes, which records the native window, sets its
 * flags, strips the frame and puts back the recorded click-through. The record in DorvelShell is
 * the shared memory: labels by native handle, click-through by label, and the last region applied.
 * For the main window, apply_window_region works out the region and remembers it, and
 * check_window_region compares the cut with what the display server holds. A change of the active
 * window comes back in through keep_on_top.
 */
#include "desktop/native/dorvel/window_attributes.hpp"

#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tamboa::place {
namespace {

std::vector<HitBox> boxes_of(const std::vector<pointer::HitRectIn>& rects) {
  std::vector<HitBox> out;
  for (const auto& r : rects) out.push_back({r.x, r.y, r.w, r.h});
  return out;
}

// Runs when the active window changes. The watch carries no label, so the main window's recorded
// handle is turned back into one through window_labels.
void keep_on_top(DorvelShell& d) {
  // A drag of the pet holds the stacking as it is until the drop.
  const std::uint64_t main = d.record.main_window.load();
  // The handle is 0 until install_foreground_hook has recorded the main window, so there is
  // nothing to raise before that.
  if (main == 0 || d.record.pointer_active.load()) return;
  std::string label;
  d.record.window_labels.with([&](const auto& labels) {
    for (const auto& [handle, l] : labels) {
      if (handle == main) label = l;
    }
  });
  if (label.empty() || !d.windows.exists(label)) return;
  // Back on top, not moved, sized or focused.
  d.screen.raise_without_focus(label);
  strip_window_frame(d, label);
  if (diag::take_window_log_line()) diag::window_log_line("path=foreground");
}

}  // namespace

// Keyed by native handle, not by label: a second call for the same window does nothing, while a
// window made anew under the same label has a new handle and is recorded again.
void install_foreground_hook(DorvelShell& d, std::string_view label) {
  if (!is_dorvel_label(label)) return;
  const auto handle = d.screen.native_id(label);
  if (!handle) return;
  d.record.prepared_windows.with([&](std::vector<std::uint64_t>& prepared) {
    if (std::find(prepared.begin(), prepared.end(), *handle) != prepared.end()) return;
    d.record.window_labels.with([&](auto& labels) {
      // A handle already listed gets the new label in place of the old one, so lookups by handle
      // find a single answer.
      auto it = std::find_if(labels.begin(), labels.end(), [&](const auto& e) { return e.first == *handle; });
      if (it != labels.end()) {
        it->second = std::string(label);
      } else {
        labels.emplace_back(*handle, std::string(label));
      }
    });
    if (label == main_dorvel_label) {
      d.record.main_window = *handle;
      // The exchange installs the watch once for the shell's life. A recreated main window needs
      // no second watch, because keep_on_top reads main_window afresh on each run.
      if (!d.record.foreground_hook_installed.exchange(true)) {
        // The watch keeps this bare pointer, so the shell has to outlive it.
        DorvelShell* shell = &d;
        d.screen.watch_active_window([shell] { keep_on_top(*shell); });
      }
    }
    prepared.push_back(*handle);
  });
}

void apply_dorvel_attributes(DorvelShell& d, std::string_view label) {
  if (!is_dorvel_label(label) || !d.windows.exists(label)) return;
  install_foreground_hook(d, label);
  // Focus is accepted only while both flags hold; either one alone leaves the window without the
  // keyboard.
  d.windows.set_accept_focus(label, d.record.typing.load() && d.record.keyboard_given.load());
  d.windows.set_decorated(label, false);
  d.windows.set_resizable(label, false);
  d.windows.set_skip_taskbar(label, true);
  d.windows.set_keep_above(label, true);
  if (d.screen.native_id(label)) strip_window_frame(d, label);
  // Unknown means no choice was recorded for this label, and the window's input is then left as it
  // is rather than forced to off.
  const ClickThrough state = click_through_state(d, label);
  if (state != ClickThrough::unknown) {
    const bool on = state == ClickThrough::on;
    if (set_click_through(d, label, on)) record_click_through(d, label, on);
  }
  apply_region_on_main(d, label);
}

void raise_on_main(DorvelShell& d, std::string_view label) {
  // Tried before the show and again inside apply_dorvel_attributes: a window that has no native
  // handle until it is shown is recorded by the second call, and one already recorded returns
  // early.
  if (is_dorvel_label(label)) install_foreground_hook(d, label);
  d.windows.show(label);
  apply_dorvel_attributes(d, label);
}

// An undecorated popup has no frame the window manager could bring back;
// what stays is to keep it undecorated and its input shape as recorded.
void strip_window_frame(DorvelShell& d, std::string_view label) {
  // Changing the decoration can raise window events that lead back here; the flag turns such a
  // nested call away. It must be cleared on the way out, or later strips would do nothing.
  if (d.record.frame_strip_busy.exchange(true)) return;
  d.windows.set_decorated(label, false);
  const auto handle = d.screen.native_id(label);
  if (handle && *handle == d.record.main_window.load()) {
    const ClickThrough state = click_through_state(d, main_dorvel_label);
    if (state != ClickThrough::unknown) pointer::set_ex_transparent(d, label, state == ClickThrough::on);
  }
  d.record.frame_strip_busy = false;
}

ClickThrough click_through_state(const DorvelShell& d, std::string_view label) {
  return d.record.click_through_states.with([&](const auto& states) {
    for (const auto& [l, on] : states) {
      if (l == label) return on ? ClickThrough::on : ClickThrough::off;
    }
    return ClickThrough::unknown;
  });
}

// Applies without recording. A caller that wants the state put back later must also call
// record_click_through, as apply_dorvel_attributes does when this returns true.
bool set_click_through(DorvelShell& d, std::string_view label, bool on) {
  if (!is_dorvel_label(label) || !d.screen.native_id(label)) return false;
  pointer::set_ex_transparent(d, label, on);
  return true;
}

void record_click_through(DorvelShell& d, std::string_view label, bool on) {
  d.record.click_through_states.with([&](auto& states) {
    for (auto& [l, state] : states) {
      if (l == label) {
        state = on;
        return;
      }
    }
    states.emplace_back(std::string(label), on);
  });
}

std::string log_region(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::size_t hits) {
  return "region x=" + std::to_string(x) + " y=" + std::to_string(y) + " w=" + std::to_string(w) +
         " h=" + std::to_string(h) + " hits=" + std::to_string(hits);
}

void apply_window_region(DorvelShell& d, std::string_view label) {
  if (label != main_dorvel_label) return;
  const auto handle = d.screen.native_id(label);
  const auto rect = d.screen.server_rect(label);
  if (!handle || !rect) return;
  const PlacementRequest request = d.record.placement_request.get();
  auto g = d.windows.geometry(label);
  const double s = g ? g->scale : 1;
  const auto rects = d.record.hit_rects_of(label);
  // An empty window has no region, and the scale is a divisor further down, so zero, negative or
  // non-finite values stop here.
  if (rect->width <= 0 || rect->height <= 0 || !positive_finite(s)) return;
  const auto box = window_region(rect->width, rect->height, request.width, request.height, s, boxes_of(rects));
  if (!box) return;
  // The handle is part of the entry, so a new native window of the same size does not pass for one
  // already cut. The shape stays empty when a compositor runs.
  RegionCacheEntry entry{*handle, *box, {}};
  // With a compositor the window paints transparently (an RGBA visual);
  // without one its transparent pixels would be black, so it is cut to
  // what the page paints: its outline, else its hit rectangles, else the
  // region box. The box's height reaches over the shadow room below the
  // surface, which nothing paints without a compositor.
  const bool cut = !d.screen.compositing();
  if (cut) {
    auto painted = d.record.painted_outline.get();
    if (painted.empty()) painted = rects;
    entry.shape = banded(shape_boxes(rect->width, rect->height, s, boxes_of(painted)));
    if (entry.shape.empty()) entry.shape = {*box};
  }
  // Nothing changed since the last time: no call to the display server and no log line.
  if (d.record.region_cache.get() == entry) return;
  if (cut) {
    const double gs = s;
    // Shape boxes are divided by the scale and rounded for the shell call: at scale 2 a width of
    // 656 becomes 328. The cached entry keeps the undivided values.
    const auto logical = [gs](std::int32_t v) { return static_cast<int>(std::lround(v / gs)); };
    std::vector<shell::Rect> shape;
    for (const RegionBox& b : entry.shape) {
      shape.push_back({logical(b.left), logical(b.top), logical(b.width), logical(b.height)});
    }
    d.windows.set_bounding_shape(label, shape);
  }
  d.record.region_cache.set(entry);
  diag::window_log_line(log_region(box->left, box->top, box->width, box->height, rects.size()));
  if (cut) diag::window_log_line(log_shape(entry.shape));
}

// Boxes 0,0 100x20 and 10,20 50x30 give x=0 y=0 w=100 h=50 rects=2; an empty shape gives all
// zeros.
std::string log_shape(const std::vector<RegionBox>& shape) {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const RegionBox& b = shape[i];
    // Summed in 64 bits, so a far-off box cannot overflow its right or bottom edge.
    const std::int64_t r = static_cast<std::int64_t>(b.left) + b.width, btm = static_cast<std::int64_t>(b.top) + b.height;
    // The first box sets the extents. Starting from the zeros instead would stretch a lone box at
    // x=10 back to x=0.
    left = i == 0 ? b.left : std::min<std::int64_t>(left, b.left);
    top = i == 0 ? b.top : std::min<std::int64_t>(top, b.top);
    right = i == 0 ? r : std::max(right, r);
    bottom = i == 0 ? btm : std::max(bottom, btm);
  }
  return "shape x=" + std::to_string(left) + " y=" + std::to_string(top) + " w=" + std::to_string(right - left) +
         " h=" + std::to_string(bottom - top) + " rects=" + std::to_string(shape.size());
}

void check_window_region(DorvelShell& d, std::string_view label) {
  if (label != main_dorvel_label || d.screen.compositing()) return;
  // The window's size may be new: its cut follows it (nothing when equal).
  apply_window_region(d, label);
  const auto cached = d.record.region_cache.get();
  if (!cached || cached->shape.empty()) return;
  const auto held = d.screen.bounding_shape(label);
  // A shape that cannot be read is not taken for a lost one.
  if (!held) return;
  std::vector<RegionBox> now;
  for (const shell::Rect& r : *held) now.push_back({r.x, r.y, r.width, r.height});
  if (banded(now) == cached->shape) return;
  // The display server lost the cut (or something replaced it): the
  // window would show black where the page paints nothing.
  diag::window_log_line("shape lost rects=" + std::to_string(now.size()));
  // The cache must be emptied first: apply_window_region would otherwise find an equal entry and
  // return without cutting again.
  d.record.region_cache.set(std::nullopt);
  apply_window_region(d, label);
}

}  // namespace tamboa::place
