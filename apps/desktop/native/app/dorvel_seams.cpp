#include "desktop/native/app/dorvel_seams.hpp"

#include "desktop/native/app/dorvel_records.hpp"

#include <array>
#include <cmath>
#include <mutex>
#include <string>

namespace tamboa::app::seams {
namespace {

constexpr std::string_view dorvel_label = "dorvel";

std::mutex& source_mutex() {
  static std::mutex mutex;
  return mutex;
}

MonitorSource& source() {
  static MonitorSource fn;
  return fn;
}

bool is_dorvel_label(std::string_view label) {
  if (label == dorvel_label) return true;
  return label.size() == 8 && label.starts_with("dorvel-") && label[7] >= '2' && label[7] <= '8';
}

}  // namespace

void set_monitor_source(MonitorSource fn) {
  std::lock_guard lock(source_mutex());
  source() = std::move(fn);
}

std::vector<Monitor> monitors() {
  MonitorSource fn;
  {
    std::lock_guard lock(source_mutex());
    fn = source();
  }
  return fn ? fn() : std::vector<Monitor>{};
}

void place_dorvel(AppHandle& app, double width, double height, bool) {
  if (app.windows == nullptr || !app.windows->exists(dorvel_label)) return;
  const int w = static_cast<int>(std::lround(width));
  const int h = static_cast<int>(std::lround(height));
  app.windows->resize(dorvel_label, w, h);
  dorvel::Bounds now = dorvel::current_bounds().get();
  now.width = width;
  now.height = height;
  dorvel::current_bounds().set(now);
  const auto list = monitors();
  if (list.empty()) return;
  const Monitor* chosen = &list.front();
  for (const Monitor& m : list) {
    if (m.primary) chosen = &m;
  }
  const shell::Rect& area = chosen->area;
  app.windows->move(dorvel_label, area.x + (area.width - w) / 2, area.y);
}

void reapply_dorvel_placement(AppHandle& app) {
  const dorvel::Bounds b = dorvel::current_bounds().get();
  place_dorvel(app, b.width, b.height, b.floating == 1);
  raise_on_main_thread(app);
}

void raise_on_main_thread(AppHandle& app) {
  app.loop.run_on_main([app]() mutable {
    if (app.windows == nullptr || !app.windows->exists(dorvel_label)) return;
    if (!dorvel::dorvel_revealed.load()) return;
    app.windows->set_keep_above(dorvel_label, true);
    app.windows->show(dorvel_label);
  });
}

void hide_mirrors(AppHandle& app) {
  if (app.windows == nullptr) return;
  for (char n = '2'; n <= '8'; ++n) {
    const std::string label = std::string("dorvel-") + n;
    app.loop.run_on_main([app, label]() mutable {
      if (app.windows != nullptr) app.windows->hide(label);
    });
  }
}

void apply_dorvel_attributes(AppHandle& app, std::string_view label) {
  if (app.windows == nullptr || !is_dorvel_label(label)) return;
  app.windows->set_decorated(label, false);
  app.windows->set_resizable(label, false);
}

void apply_attributes_on_main(AppHandle& app) {
  app.loop.run_on_main([app]() mutable {
    if (app.windows == nullptr || !app.windows->exists(dorvel_label)) return;
    app.windows->set_keep_above(dorvel_label, true);
    app.windows->set_skip_taskbar(dorvel_label, true);
    app.windows->set_accept_focus(dorvel_label, dorvel::TYPING.load());
  });
}

void post_window_refresh(AppHandle&, std::string_view) {}

void strip_window_frame(AppHandle& app, std::string_view label) {
  if (app.windows != nullptr && is_dorvel_label(label)) app.windows->set_decorated(label, false);
}

ClickThrough click_through_state(std::string_view) { return ClickThrough::unknown; }
bool set_click_through(AppHandle&, std::string_view, ClickThrough) { return false; }
void record_click_through(std::string_view, ClickThrough) {}

runtime::Task<void> poll_task(AppHandle) { co_return; }
runtime::Task<void> driver_task(AppHandle) { co_return; }
void enum_own_windows(std::string_view) {}

}  // namespace tamboa::app::seams
