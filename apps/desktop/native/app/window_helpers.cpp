/*
 * Decides when a window may appear and puts it in front. show_window marks the window as wanted,
 * then either brings it forward or leaves that to on_page_load or delayed_reshow, whichever comes
 * first. The marks in app.state.window_marks tie these paths together, along with the page that
 * died while hidden. bring_to_front is where the paths meet: it sets the style, the place and the
 * stacking. Every access to a window goes through shell_of, so a missing one ends the step
 * quietly.
 */
#include "desktop/native/app/window_helpers.hpp"

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/window_log.hpp"
#include "bridge/diag/window_log_budget.hpp"
#include "desktop/native/app/app_tasks.hpp"
#include "desktop/native/app/window_records.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/keyboard_focus.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/dorvel/window_diagnostics.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"
#include "desktop/native/onboard/setup_flag.hpp"
#include "platform/json_text.hpp"
#include "platform/posix_io.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamboa::windows {
namespace {

using app_config::window_label::dorvel;
using app_config::window_label::onboard;
using app_config::window_label::settings;
constexpr int settings_min_width = 900;
constexpr int settings_min_height = 620;

// Settings is not among them: the end of its page load neither marks it ready nor shows it here,
// which leaves delayed_reshow to show it unless it is marked ready elsewhere.
constexpr std::array<std::string_view, 4> page_load_watched_labels{onboard, app_config::window_label::connect,
                                                                   app_config::window_label::sounds,
                                                                   app_config::window_label::card};

// The shell if the window exists, else null; the pointer is good for a call or two on the main
// thread, not for keeping.
shell::WindowShell* shell_of(app::AppHandle& app, std::string_view label) {
  if (app.windows == nullptr || !app.windows->exists(label)) return nullptr;
  return app.windows;
}

struct Monitor {
  shell::Rect area;       // logical pixels on the virtual screen
  shell::Rect work_area;  // without panels
};

// Rounds to the nearest pixel: 1920 at scale 1.5 becomes 1280.
int logical(double physical, double scale) { return static_cast<int>(std::lround(physical / scale)); }

// The Dorvel window side's display list in logical pixels; none without it.
std::vector<Monitor> monitors(app::AppHandle& app) {
  if (app.dorvel == nullptr) return {};
  // The two lists skip the same displays, so their entries pair up.
  const place::MonitorList list = place::monitors_on_main(*app.dorvel);
  const place::WorkAreaList work = place::monitor_geometry(*app.dorvel);
  std::vector<Monitor> out;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const place::MonitorEntry& m = list.entries[i];
    // A zero, negative or non-finite scale counts as 1, which keeps the division in logical()
    // sound.
    const double s = m.scale > 0 && std::isfinite(m.scale) ? m.scale : 1;
    Monitor monitor;
    monitor.area = {logical(m.x, s), logical(m.y, s), logical(m.width, s), logical(m.height, s)};
    monitor.work_area = monitor.area;
    // The label is compared as well as the index, so a list that changed between the two reads
    // cannot lend one display another's work area. Without a match the full area stands in.
    if (i < work.entries.size() && work.entries[i].label == m.label) {
      const place::WorkArea& w = work.entries[i];
      monitor.work_area = {logical(w.x, s), logical(w.y, s), logical(w.width, s), logical(w.height, s)};
    }
    out.push_back(monitor);
  }
  return out;
}

}  // namespace

bool is_secondary_window(std::string_view label) {
  return std::find(secondary_windows.begin(), secondary_windows.end(), label) != secondary_windows.end();
}

bool page_loads_on_first_show(std::string_view label) {
  return is_secondary_window(label) && label != app_config::window_label::settings &&
         label != app_config::window_label::connect;
}

std::optional<DefaultSize> default_size_of(std::string_view label) {
  for (const DefaultSize& row : default_sizes) {
    if (row.label == label) return row;
  }
  return std::nullopt;
}

bool load_page_once(app::AppHandle& app, std::string_view label) {
  auto* shell = shell_of(app, label);
  if (shell == nullptr || app.config == nullptr) return false;
  const auto url = shell->current_url(label);
  // An empty address means that nothing was loaded yet. An unknown address counts as loaded, so a
  // page is never loaded over on a guess.
  if (!url || !url->empty()) return false;
  for (const app_config::WindowSpec& spec : app.config->windows) {
    if (spec.label != label || spec.page.empty()) continue;
    shell->load(label, app::page_url(shell::PageOrigin{}, spec.page));
    return true;
  }
  return false;
}

// A window that has loaded nothing has no page to reload, so the first load is tried before the
// reload.
void reload_page(app::AppHandle& app, std::string_view label) {
  if (load_page_once(app, label)) return;
  if (auto* shell = shell_of(app, label)) shell->reload(label);
}

void show_window(app::AppHandle& app, std::string_view label) {
  auto* shell = shell_of(app, label);
  if (shell == nullptr) return;
  // Taking the mark also clears it, so a page that died while hidden is loaded again once, on this
  // show.
  if (app.state.window_marks.take_page_dead(label)) {
    reload_page(app, label);
  } else {
    load_page_once(app, label);
  }
  shell->unminimize(label);
  const bool visible = shell->is_visible(label).value_or(false);
  // Set before the window comes forward: from here hide_secondary_windows passes it over, and
  // on_page_load and delayed_reshow know that it is wanted.
  app.state.window_marks.set_show_pending(label, true);
  if (visible) {
    // A window already on screen keeps the place and size the user gave it.
    bring_to_front(app, label, false);
  } else if (app.state.window_marks.is_page_ready(label)) {
    bring_to_front(app, label, true);
  } else {
    // The page is not ready: on_page_load may show the window sooner, and this task covers a load
    // that never reports its end.
    app::spawn_task(app, delayed_reshow(app, std::string(label)));
  }
}

// Handle and label are taken by value, since the coroutine outlives the call that spawned it.
runtime::Task<void> delayed_reshow(app::AppHandle app, std::string label) {
  co_await app::sleep_for(app.timings.reshow);
  if (!app.state.window_marks.is_show_pending(label)) co_return;
  // The window is looked at on the main thread only.
  app.loop.run_on_main([app, label]() mutable {
    auto* shell = shell_of(app, label);
    if (shell == nullptr) return;
    // on_page_load may have shown it during the wait; a second pass would centre it again under
    // the user's hands.
    if (shell->is_visible(label).value_or(false)) return;
    bring_to_front(app, label, true);
  });
}

void bring_to_front(app::AppHandle& app, std::string_view label, bool size_and_centre) {
  auto* shell = shell_of(app, label);
  if (shell == nullptr) return;
  set_style_bits(app, label);
  // Placed while still hidden on the first show, so it does not appear and then jump.
  if (size_and_centre) default_size(app, label);
  shell->unminimize(label);
  shell->show(label);
  shell->present(label);
  set_style_bits(app, label);
  // Raises the window once more through the main loop, after the show request; the label is copied
  // because the view may be gone by then.
  app.loop.run_on_main([app, owned = std::string(label)]() mutable { force_show(app, owned); });
}

void force_show(app::AppHandle& app, std::string_view label) {
  auto* shell = shell_of(app, label);
  if (shell == nullptr) return;
  set_style_bits(app, label);
  shell->present(label);
}

// On X11 the title bar and its buttons are the decorations: dropping them is
// the whole of taking the title bar away.
void set_style_bits(app::AppHandle& app, std::string_view label) {
  // The onboard window keeps the decorations it was made with.
  if (label == onboard) return;
  auto* shell = shell_of(app, label);
  if (shell == nullptr) return;
  shell->set_decorated(label, false);
  if (label == settings) {
    shell->set_resizable(label, true);
    shell->set_min_size(label, settings_min_width, settings_min_height);
  }
}

void default_size(app::AppHandle& app, std::string_view label) {
  auto* shell = shell_of(app, label);
  if (shell == nullptr) return;
  const auto list = monitors(app);
  if (list.empty()) return;
  auto geometry = shell->geometry(label);
  // The display holding the window's top left corner is used, or the first in the list when none
  // does. The right and bottom edges are exclusive: with displays at 0 and 1920, x = 1920 belongs
  // to the second.
  const Monitor* monitor = &list.front();
  if (geometry) {
    for (const auto& m : list) {
      const shell::Rect& a = m.area;
      const int x = geometry->outer.x, y = geometry->outer.y;
      if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) {
        monitor = &m;
        break;
      }
    }
  }
  auto known = [](const std::optional<shell::WindowGeometry>& g) {
    return g && g->outer.width != 0 && g->outer.height != 0;
  };
  // A window without a known size gets its row from default_sizes and is measured again. With no
  // row, or still no size, it is left where it is.
  if (!known(geometry)) {
    const auto size = default_size_of(label);
    if (!size) return;
    shell->resize(label, size->width, size->height);
    geometry = shell->geometry(label);
  }
  if (!known(geometry)) return;
  const shell::Rect& work = monitor->work_area;
  const int w = geometry->outer.width, h = geometry->outer.height;
  // Centres in the work area: a width of 1200 in 1920 gives x = 360. A window wider than the area,
  // 1400 in 1280, would start at -60; the maximum holds it at the area's left edge, so its top
  // left corner stays reachable.
  const int x = std::max(work.x, work.x + (work.width - w) / 2);
  const int y = std::max(work.y, work.y + (work.height - h) / 2);
  shell->move(label, x, y);
}

void hide_secondary_windows(app::AppHandle& app) {
  for (std::string_view label : secondary_windows) {
    // A window asked to show may still be waiting for its page, and hiding it would undo that
    // request.
    if (app.state.window_marks.is_show_pending(label)) continue;
    auto* shell = shell_of(app, label);
    if (shell == nullptr) continue;
    // Visibility can be unknown; only a definite yes leads to a hide.
    if (shell->is_visible(label) == std::optional<bool>(true)) shell->hide(label);
  }
}

void tidy_windows(app::AppHandle& app) {
  hide_secondary_windows(app);
  if (app.dorvel != nullptr && shell_of(app, dorvel) != nullptr) place::apply_dorvel_attributes(*app.dorvel, dorvel);
}

void tidy_windows_on_main(app::AppHandle& app) {
  app.loop.run_on_main([app]() mutable { tidy_windows(app); });
}

bool on_window_event(app::AppHandle& app, const shell::WindowEvent& event) {
  // Runs before the switch, so the pointer side sees close requests too, including those whose
  // default is then prevented.
  if (app.dorvel != nullptr) pointer::window_event(*app.dorvel, event);
  switch (event.kind) {
    case shell::WindowEventKind::close_requested: {
      // Every secondary window lives on hidden, so a later show works.
      if (!is_secondary_window(event.label)) return false;
      if (auto* shell = shell_of(app, event.label)) shell->hide(event.label);
      if (diag::take_window_log_line()) diag::window_log_line("close hide=" + event.label);
      return true;
    }
    case shell::WindowEventKind::focused:
      if (app.dorvel != nullptr) pointer::enum_own_windows(*app.dorvel, "focus " + event.label);
      return false;
    case shell::WindowEventKind::pressed:
      if (app.dorvel != nullptr) place::page_pressed(*app.dorvel, event.label);
      return false;
    case shell::WindowEventKind::mapped:
    case shell::WindowEventKind::moved:
    case shell::WindowEventKind::resized:
      if (app.dorvel != nullptr) place::check_window_region(*app.dorvel, event.label);
      return false;
    default:
      return false;
  }
}

bool page_load_watched(std::string_view label) {
  return std::find(page_load_watched_labels.begin(), page_load_watched_labels.end(), label) !=
         page_load_watched_labels.end();
}

void on_page_load(app::AppHandle& app, const shell::PageLoad& event) {
  if (event.kind != shell::PageLoadKind::finished) return;
  if (event.label.empty() || !page_load_watched(event.label)) return;
  auto* shell = shell_of(app, event.label);
  if (shell == nullptr) return;
  // The mark comes before the pending test: a page that finishes before anyone wants its window
  // makes a later show_window immediate.
  app.state.window_marks.mark_page_ready(event.label);
  if (!app.state.window_marks.is_show_pending(event.label)) return;
  if (!shell->is_visible(event.label).value_or(false)) bring_to_front(app, event.label, true);
}

void on_web_process_ended(app::AppHandle& app, std::string_view label) {
  if (!is_secondary_window(label)) return;
  auto* shell = shell_of(app, label);
  if (shell == nullptr) return;
  // Cleared first, so that a show during the reload waits for the new page instead of presenting
  // an empty window.
  app.state.window_marks.unmark_page_ready(label);
  // All pages share one web process: loading every hidden one again at once
  // would hold back the Dorvel page's own reload.
  if (shell->is_visible(label).value_or(false)) {
    // The address is already set here, so this normally ends in a plain reload.
    reload_page(app, label);
  } else {
    app.state.window_marks.mark_page_dead(label);
  }
}

bool setup_finished(const std::filesystem::path& config_folder) { return onboard::setup_finished(config_folder); }

void open_onboard(app::AppHandle& app) {
  auto* shell = shell_of(app, onboard);
  if (shell == nullptr) return;
  // An open setup window is only raised; reloading it would lose the user's place in it.
  if (shell->is_visible(onboard) == std::optional<bool>(true)) {
    show_window(app, onboard);
    return;
  }
  const auto folder = diag::config_dir();
  // After a finished setup the page starts anew. Dropping the ready mark makes show_window wait
  // for the reload rather than show the old last state. An unfinished setup keeps its loaded page.
  if (folder && setup_finished(*folder)) {
    app.state.window_marks.unmark_page_ready(onboard);
    reload_page(app, onboard);
  }
  show_window(app, onboard);
}

void emit_to_all_dorvel_windows(app::AppHandle app, std::string_view event, const std::string& payload) {
  if (app.windows == nullptr) return;
  std::optional<std::string> creating;
  // Read now, on the calling thread: the copy left out is the one being created at the time of the
  // call, even if it exists when the lambda runs.
  if (app.dorvel != nullptr) creating = app.dorvel->record.mirror_being_created.get();
  shell::WindowShell* windows = app.windows;
  app.loop.run_on_main([windows, creating, event = std::string(event), payload] {
    for (const std::string_view label : app_config::window_label::dorvel_windows) {
      if (creating && *creating == label) continue;
      if (windows->exists(label)) windows->emit(label, event, payload);
    }
  });
}

}  // namespace tamboa::windows
