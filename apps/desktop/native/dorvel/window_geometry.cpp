/*
 * Reads and changes window rectangles from any thread by carrying the work to the main thread.
 * Reads go through ask_main and come back empty or as a default when the main thread is too slow;
 * changes are posted, and set_bounds also waits a while for its job. A placement drops a stale
 * request, skips a rectangle already in place, moves the window in the shell and then at the
 * display server, and compares the rectangles before and after to decide whether to announce a
 * change. The last placed x and the labels with stale rectangles are kept in d.record.
 */
#include "desktop/native/dorvel/window_geometry.hpp"

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/placement_math.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/settings/load.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace tamboa::place {
namespace {

// Runs on the main thread (at once there) and waits at most geometry_wait;
// a question that misses the limit answers nothing.
template <class T, class F>
std::optional<T> ask_main(DorvelShell& d, F question) {
  // Posting and then waiting here would block the very thread that has to answer.
  if (d.loop.on_main_thread()) return question();
  struct Answer {
    std::mutex mutex;
    std::optional<T> value;
  };
  // Shared by the caller and the posted job: when the wait runs out the caller leaves, and a
  // question that still runs later writes into memory its own copy keeps alive. For the same
  // reason the questions capture the window name by value.
  auto answer = std::make_shared<Answer>();
  const bool done = shell::run_on_main_waiting(
      d.loop,
      [answer, question] {
        // Asked before the lock is taken, so the lock covers just the hand-over of the value.
        auto value = question();
        std::lock_guard lock(answer->mutex);
        answer->value = std::move(value);
      },
      geometry_wait);
  if (!done) return std::nullopt;
  std::lock_guard lock(answer->mutex);
  return answer->value;
}

// Does not wait, unlike ask_main: from another thread the call can return before the job has run,
// so a job must own the strings it uses.
void on_main(DorvelShell& d, std::function<void()> job) {
  if (d.loop.on_main_thread()) {
    job();
    return;
  }
  d.loop.run_on_main(std::move(job));
}

// Up to 15 significant digits without trailing zeros: 1.25 gives "1.25" and 1 gives "1".
std::string number(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  return buf;
}

// Whole pixels for the log, halves away from zero, so 2.5 gives "3"; NaN and infinity become "0".
std::string rounded(double value) {
  if (!std::isfinite(value)) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", std::round(value));
  return buf;
}

// The shell's own coordinates are logical: physical divided by its scale.
int to_shell(std::int32_t physical, double shell_scale) {
  // A physical 300 at scale 1.5 becomes 200; 101 at scale 2 is 50.5 and becomes 51.
  return static_cast<int>(std::lround(physical / shell_scale));
}

// Reads d.windows without ask_main, so it is for code already on the main thread. A window without
// geometry passes an empty value on, and window_scale picks the fallback.
double shell_scale(DorvelShell& d, std::string_view label) {
  auto g = d.windows.geometry(label);
  return window_scale(g ? std::optional<double>(g->scale) : std::nullopt);
}

}  // namespace

std::optional<std::pair<std::int32_t, std::int32_t>> outer_position(DorvelShell& d, std::string_view label) {
  const std::string name(label);
  return ask_main<std::pair<std::int32_t, std::int32_t>>(
      d, [&d, name]() -> std::optional<std::pair<std::int32_t, std::int32_t>> {
        auto r = d.screen.server_rect(name);
        if (!r) return std::nullopt;
        return std::pair{r->x, r->y};
      });
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> outer_size(DorvelShell& d, std::string_view label) {
  const std::string name(label);
  return ask_main<std::pair<std::uint32_t, std::uint32_t>>(
      d, [&d, name]() -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        auto r = d.screen.server_rect(name);
        // A negative extent has to go before the cast, which would turn -1 into 4294967295.
        if (!r || r->width < 0 || r->height < 0) return std::nullopt;
        return std::pair{static_cast<std::uint32_t>(r->width), static_cast<std::uint32_t>(r->height)};
      });
}

// A popup has no frame: its page area is the whole window.
std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size(DorvelShell& d, std::string_view label) {
  return outer_size(d, label);
}

std::optional<double> scale_factor(DorvelShell& d, std::string_view label) {
  const std::string name(label);
  return ask_main<double>(d, [&d, name]() -> std::optional<double> {
    auto g = d.windows.geometry(name);
    if (!g) return std::nullopt;
    return g->scale;
  });
}

WorkAreaList monitor_geometry(DorvelShell& d) {
  auto list = ask_main<WorkAreaList>(d, [&d]() -> std::optional<WorkAreaList> {
    auto displays = d.screen.displays();
    // A failed display query and a main thread that misses the limit both end in a default list,
    // so the caller cannot tell them apart.
    if (!displays) return WorkAreaList{};
    return work_areas_from(displays, d.screen.primary_display());
  });
  return list.value_or(WorkAreaList{});
}

MonitorList monitors_on_main(DorvelShell& d) {
  return ask_main<MonitorList>(d, [&d]() -> std::optional<MonitorList> { return list_monitors(d.screen); })
      .value_or(MonitorList{});
}

// False can also mean that the main thread did not answer in time.
bool window_exists(DorvelShell& d, std::string_view label) {
  const std::string name(label);
  return ask_main<bool>(d, [&d, name]() -> std::optional<bool> { return d.windows.exists(name); }).value_or(false);
}

std::optional<std::pair<int, int>> cursor_position(DorvelShell& d) {
  return ask_main<std::pair<int, int>>(d, [&d]() -> std::optional<std::pair<int, int>> {
    const auto p = d.screen.pointer();
    if (!p) return std::nullopt;
    return std::pair{p->x, p->y};
  });
}

std::string place_line(std::string_view reason, std::string_view style, std::string_view gap, double x, double y,
                       double width, double height, double scale) {
  return "place reason=" + std::string(reason) + " style=" + std::string(style) + " gap=" + std::string(gap) +
         " x=" + rounded(x) + " y=" + rounded(y) + " w=" + rounded(width) + " h=" + rounded(height) +
         " scale=" + number(scale);
}

void log_place(DorvelShell& d, std::string_view label, std::string_view reason, double x, double y, double width,
               double height) {
  const settings::UiSettings ui = settings::load_ui_settings();
  const double s = window_scale(scale_factor(d, label));
  diag::append_log(diag::LogFile::dorvel, place_line(reason, ui.style, ui.dorvel.float_gap, x, y, width, height, s));
}

// Resizes the window, not just logs: width and height are logical, and a value that is not finite
// falls back to min_request. True means the size already fitted or the resize was asked for; false
// means the window is gone or the main thread did not answer in time.
bool log_set_bounds(DorvelShell& d, std::string_view label, double width, double height) {
  const double w = std::isfinite(width) ? clamp_request(width) : min_request;
  const double h = std::isfinite(height) ? clamp_request(height) : min_request;
  const auto scale = scale_factor(d, label);
  const double s = scale.value_or(1);
  if (positive_finite(s)) {
    if (auto inner = window_size(d, label)) {
      // Two physical pixels of slack absorb rounding: 200 logical at scale 1.5 wants 300, and 298
      // to 302 count as there. A match on both sides returns without a resize or a log line.
      const auto near = [](std::uint32_t have, double want) { return std::fabs(have - std::round(want)) <= 2; };
      if (near(inner->first, s * w) && near(inner->second, s * h)) return true;
    }
  }
  const std::string name(label);
  const bool visible =
      ask_main<bool>(d, [&d, name]() -> std::optional<bool> { return d.windows.is_visible(name); }).value_or(false);
  // The existence test and the resize share one job, so no other main-thread work can remove the
  // window between them.
  const bool exists = ask_main<bool>(d, [&d, name, w, h]() -> std::optional<bool> {
                        if (!d.windows.exists(name)) return false;
                        d.windows.resize(name, static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
                        return true;
                      }).value_or(false);
  diag::append_log(diag::LogFile::dorvel, "set-bounds " + std::string(exists ? "ok" : "err") + " " + rounded(w) + "x" +
                                     rounded(h) + " visible=" + (visible ? "true" : "false"));
  return exists;
}

void set_bounds_now(DorvelShell& d, std::string_view label, double x, double y, double width, double height,
                    std::string_view reason, std::uint64_t decided_under) {
  const std::string name(label);
  // Tested here on the main thread rather than when the job is posted, so a reveal that happens
  // while the job is queued still drops it.
  if (decided_under != d.record.reveal_generation()) {
    diag::append_log(diag::LogFile::dorvel,
                     "place dropped reason=" + std::string(reason) + " decided before the reveal");
    return;
  }
  const auto scale = scale_factor(d, name);
  const double skip_scale = scale.value_or(1);
  if (already_there(outer_position(d, name), outer_size(d, name), skip_scale, x, y, width, height)) return;

  log_place(d, name, reason, x, y, width, height);
  // Must be read before anything below moves the window, as the comparison at the end decides
  // whether to announce a change.
  const auto before_pos = outer_position(d, name);
  const auto before_size = outer_size(d, name);

  apply_dorvel_attributes(d, name);

  const std::int32_t rx = round_i32(x), ry = round_i32(y);
  const bool x_finite = std::isfinite(std::round(x));
  // Other windows, and a Dorvel window without a native id yet, take the second branch, which goes
  // through the shell alone.
  const auto id = is_dorvel_label(name) ? d.screen.native_id(name) : std::nullopt;
  if (id) {
    const double s = window_scale(scale);
    const auto [pw, ph] = physical_size(width, height, s);
    // GTK keeps its own idea of the window: it hears the same move first,
    // then the display server gets it at once.
    const double gs = shell_scale(d, name);
    d.windows.move(name, to_shell(rx, gs), to_shell(ry, gs));
    // A small physical size can round to 0 in shell units, as 1 at scale 3 does, so each side is
    // held at 1 or more.
    d.windows.resize(name, std::max(to_shell(pw, gs), 1), std::max(to_shell(ph, gs), 1));
    d.screen.place_above(name, shell::Rect{rx, ry, pw, ph});
    // An x that was NaN or infinite is not remembered, since rx then stands for no requested
    // position.
    if (x_finite) d.record.last_placed_x.set(static_cast<double>(rx));
  } else if (d.windows.exists(name)) {
    const double gs = shell_scale(d, name);
    d.windows.move(name, to_shell(rx, gs), to_shell(ry, gs));
    if (log_set_bounds(d, name, width, height) && x_finite) d.record.last_placed_x.set(static_cast<double>(rx));
  }

  apply_dorvel_attributes(d, name);

  const auto after_pos = outer_position(d, name);
  const auto after_size = outer_size(d, name);
  // Nothing is announced when all four readings exist and agree. A reading that failed counts as a
  // change, so the stale event is sent rather than missed.
  if (before_pos && before_size && after_pos && after_size && *before_pos == *after_pos &&
      *before_size == *after_size) {
    return;
  }
  if (is_dorvel_label(name)) {
    // Each label is listed once, however many moves come before the list is emptied.
    d.record.stale_rect_labels.with([&](std::vector<std::string>& labels) {
      if (std::find(labels.begin(), labels.end(), name) == labels.end()) labels.push_back(name);
    });
  }
  if (d.windows.exists(name)) d.windows.emit_all("dorvel-rects-stale", "null");
  pointer::hit_test_closure(d, name);
}

void set_bounds(DorvelShell& d, std::string_view label, double x, double y, double width, double height,
                std::string_view reason, std::uint64_t decided_under, std::chrono::milliseconds wait) {
  if (d.loop.on_main_thread()) {
    set_bounds_now(d, label, x, y, width, height, reason, decided_under);
    return;
  }
  DorvelShell* shell = &d;
  // The job gets its own copies of the strings, because the caller's views may be gone if it runs
  // after the wait ends. The shell is held by pointer and must outlive the job.
  shell::run_on_main_waiting(
      d.loop,
      [shell, name = std::string(label), x, y, width, height, why = std::string(reason), decided_under] {
        set_bounds_now(*shell, name, x, y, width, height, why, decided_under);
      },
      wait);
}

void raise_on_main_thread(DorvelShell& d, std::string_view label) {
  on_main(d, [&d, name = std::string(label)] { raise_on_main(d, name); });
}

void apply_attributes_on_main(DorvelShell& d, std::string_view label) {
  on_main(d, [&d, name = std::string(label)] { apply_dorvel_attributes(d, name); });
}

// Goes through run_on_main even from the main thread, while the two functions above run at once
// there.
void apply_region_on_main(DorvelShell& d, std::string_view label) {
  d.loop.run_on_main([&d, name = std::string(label)] { apply_window_region(d, name); });
}

// Width and height are physical here, unlike those of set_bounds. There is no reveal test, no skip
// test and no stale event, and the caller does not wait.
void set_window_rect_on_main(DorvelShell& d, std::string_view label, double x, double y, double width,
                             double height) {
  d.loop.run_on_main([&d, name = std::string(label), x, y, width, height] {
    const double gs = shell_scale(d, name);
    d.windows.move(name, to_shell(round_i32(x), gs), to_shell(round_i32(y), gs));
    const auto w = std::isnan(width) ? 0u : round_u32(width);
    const auto h = std::isnan(height) ? 0u : round_u32(height);
    // The cap keeps the value inside int before the cast: 4294967295 at scale 1 becomes
    // 1073741824. The cast cuts the fraction off, so 301 at scale 2 gives 150.
    const int lw = static_cast<int>(std::min<double>(w / gs, 1 << 30));
    const int lh = static_cast<int>(std::min<double>(h / gs, 1 << 30));
    d.windows.resize(name, lw, lh);
    // As set_bounds_now: the display server gets it at once, so what is
    // read back next is the new rectangle.
    if (is_dorvel_label(name) && d.screen.native_id(name) && w > 0 && h > 0) {
      d.screen.place_above(name, shell::Rect{round_i32(x), round_i32(y), static_cast<int>(std::min<double>(w, 1 << 30)),
                                             static_cast<int>(std::min<double>(h, 1 << 30))});
    }
    apply_dorvel_attributes(d, name);
  });
}

}  // namespace tamboa::place
