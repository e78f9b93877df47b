/*
 * Decides where the main window goes and what the mirrors on the other displays should do.
 * place_dorvel stores the requested size, picks a display, sets the bounds and then calls
 * place_mirrors, which reads that stored request back, moves the mirrors that exist and leaves
 * plans for those still to be built. Before the first reveal the window is parked, during a drag
 * only the request is kept, and the desk style goes to place_desk. Work on the window shell is
 * posted to the main thread with its own copy of the label.
 */
#include "desktop/native/dorvel/placement.hpp"

#include "desktop/native/dorvel/desk_placement.hpp"
#include "desktop/native/dorvel/mirror_windows.hpp"
#include "desktop/native/dorvel/monitors.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/placement_math.hpp"
#include "desktop/native/dorvel/window_attributes.hpp"
#include "desktop/native/dorvel/window_geometry.hpp"
#include "desktop/native/settings/load.hpp"

#include <cmath>

namespace tamboa::place {

void store_placement_request(DorvelShell& d, std::string_view label, const PlacementRequest& request) {
  // Reading the old value and writing the new one happen in one step, so the comparison below uses
  // exactly the request that was replaced.
  const PlacementRequest old = d.record.placement_request.with([&](PlacementRequest& value) {
    const PlacementRequest before = value;
    value = request;
    return before;
  });
  // A width going from 680 to 680.4 posts nothing, 680 to 681 does.
  if (std::fabs(old.width - request.width) > 0.5 || std::fabs(old.height - request.height) > 0.5) {
    apply_region_on_main(d, label);
  }
}

DisplayChoice display_choice(const DorvelShell& d) { return d.record.display_choice.get(); }
void set_last_display(DorvelShell& d, std::string name) { d.record.last_display.set(std::move(name)); }
std::string last_display(const DorvelShell& d) { return d.record.last_display.get(); }

void place_dorvel(DorvelShell& d, std::string_view label, double width, double height, bool floating) {
  // A size that is not finite leaves both the stored request and the window untouched.
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  const double w = clamp_request(width);
  const double h = clamp_request(height);

  // What follows is decided under this generation; the reveal may come
  // while the display list is asked of the main thread.
  const std::uint64_t generation = d.record.reveal_generation();
  // Generation 0 means not yet revealed: the window gets its size but is put at the parking spot,
  // and no mirrors are planned.
  if (generation == 0) {
    store_placement_request(d, label, {w, h, 0, 0, floating, false});
    const auto [x, y] = park_origin(monitors_on_main(d));
    set_bounds(d, label, x, y, w, h, "park", generation);
    return;
  }
  if (d.record.drag_active.load()) {
    // Starts from the stored request so that its other fields survive; the window is not moved
    // under the pointer while it is dragged.
    PlacementRequest kept = d.record.placement_request.get();
    kept.width = w;
    kept.height = h;
    kept.floating = floating;
    store_placement_request(d, label, kept);
    return;
  }
  const settings::UiSettings ui = settings::load_ui_settings();
  if (ui.style == "desk") {
    place_desk(d, label, ui, w, h);
    return;
  }
  // Must come before place_mirrors, which takes the mirror size from the stored request.
  store_placement_request(d, label, {w, h, 0, 0, floating, false});
  const MonitorList list = monitors_on_main(d);
  const auto picked = pick_display(list, display_choice(d), last_display(d));
  if (!picked) {
    // With no display to place on, the bounds stay as they are and only the attributes are
    // applied.
    apply_attributes_on_main(d, label);
  } else {
    const MonitorEntry& display = list.entries[*picked];
    auto [x, y] = attached_origin(display, w, floating, ui.dorvel.float_gap);
    // A saved position counts only for a floating window with dragging enabled, and it replaces x
    // alone; y keeps the gap from the top.
    if (floating && ui.dorvel.float_drag && ui.dorvel.float_x) {
      x = float_x(display.x, display.width, ui.dorvel.float_x, w, usable_scale(display.scale));
    }
    set_bounds(d, label, x, y, w, h, "place", generation);
    // Remembered because the mouse and agent modes look for this label at the next placement.
    set_last_display(d, display.label);
  }
  dorvel::place_mirrors(d, label, floating);
}

void hide_mirrors(DorvelShell& d) {
  for (std::string_view label : mirror_labels) {
    // The label is copied into the task, and the existence test runs there too, just before the
    // hide.
    d.loop.run_on_main([&d, name = std::string(label)] {
      if (d.windows.exists(name)) d.windows.hide(name);
    });
  }
}

}  // namespace tamboa::place

namespace tamboa::dorvel {

void place_mirrors(place::DorvelShell& d, std::string_view, bool floating) {
  using namespace place;
  const settings::UiSettings ui = settings::load_ui_settings();
  if (ui.display_mode != "every") {
    hide_mirrors(d);
    // Emptied as well as hidden, or a pass already scheduled would find old plans.
    d.record.mirror_plans.set({});
    return;
  }
  const PlacementRequest request = d.record.placement_request.get();
  const MonitorList list = monitors_on_main(d);
  const auto spots =
      mirror_spots(list, request.width, request.height, ui.style, ui.dorvel.desk_home, floating, ui.dorvel.float_gap);
  const auto creating = d.record.mirror_being_created.get();
  std::vector<MirrorPlan> plans;
  for (std::size_t i = 0; i < mirror_labels.size(); ++i) {
    const std::string label(mirror_labels[i]);
    // The label being built is left alone: the pass building it will place it from its own copy of
    // the plan.
    if (creating && *creating == label) continue;
    const bool exists = window_exists(d, label);
    // Label i belongs to spot i. With three displays there are two spots, so dorvel-2 and dorvel-3
    // are used and later mirrors that exist are hidden. Spots beyond the seventh get no window.
    if (i < spots.size()) {
      if (exists) {
        set_bounds(d, label, spots[i].first, spots[i].second, request.width, request.height, "mirror",
                   d.record.reveal_generation());
        raise_on_main_thread(d, label);
      } else {
        plans.push_back({label, spots[i].first, spots[i].second, request.width, request.height});
      }
    } else if (exists) {
      d.loop.run_on_main([&d, label] { d.windows.hide(label); });
    }
  }
  const bool any = !plans.empty();
  // The whole list is replaced, so plans from an earlier layout do not linger.
  d.record.mirror_plans.set(std::move(plans));
  if (any) schedule_mirror_pass(d);
}

void post_window_refresh(place::DorvelShell& d, std::string_view label) {
  if (!place::is_dorvel_label(label)) return;
  // The view may be gone by the time the task runs, hence the owned string.
  d.loop.run_on_main([&d, name = std::string(label)] { place::install_foreground_hook(d, name); });
}

void store_display_mode(place::DorvelShell& d, std::string_view mode, std::string id) {
  d.record.display_choice.set({place::display_mode_of(mode), std::move(id)});
}

}  // namespace tamboa::dorvel

namespace tamboa::settings {

void reapply_dorvel_placement(place::DorvelShell& d, std::string_view label) {
  const UiSettings ui = load_ui_settings();
  const place::PlacementRequest request = d.record.placement_request.get();
  // Floating comes from the current style, not from the stored request, so a changed style takes
  // effect here.
  place::place_dorvel(d, label, request.width, request.height, ui.style == "floating");
  place::raise_on_main_thread(d, label);
}

}  // namespace tamboa::settings
