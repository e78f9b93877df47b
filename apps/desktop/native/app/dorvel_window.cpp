/*
 * Forwards placing and raising to the Dorvel window's side, with the revealed flag deciding how
 * far each goes. A placement stores its size first, which is what the summon later reads back; the
 * reapply works from the stored request instead.
 */
#include "desktop/native/app/dorvel_window.hpp"

#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"

namespace tamboa::app {
namespace {

constexpr std::string_view dorvel_label = app_config::window_label::dorvel;

}  // namespace

void place_dorvel(AppHandle& app, double width, double height, bool floating) {
  if (app.dorvel == nullptr) return;
  // Only the size is written; the record's floating value stays as it was, whatever the argument
  // says.
  app.dorvel->record.current_bounds.with([&](dorvel::Bounds& now) {
    now.width = width;
    now.height = height;
  });
  place::place_dorvel(*app.dorvel, dorvel_label, width, height, floating);
}

void reapply_dorvel_placement(AppHandle& app) {
  if (app.dorvel == nullptr) return;
  // Before the reveal this stops at the placement, so nothing here shows or raises the window.
  if (!app.dorvel->record.revealed.load()) {
    const place::PlacementRequest request = app.dorvel->record.placement_request.get();
    place::place_dorvel(*app.dorvel, dorvel_label, request.width, request.height, request.floating);
    return;
  }
  settings::reapply_dorvel_placement(*app.dorvel, dorvel_label);
}

void raise_dorvel(AppHandle& app) {
  if (app.dorvel == nullptr || !app.dorvel->record.revealed.load()) return;
  place::raise_on_main_thread(*app.dorvel, dorvel_label);
}

}  // namespace tamboa::app
