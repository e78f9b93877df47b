#include "desktop/native/dorvel/pointer_route.hpp"

#include "desktop/native/dorvel/click_through.hpp"
#include "desktop/native/dorvel/pixels.hpp"
#include "desktop/native/dorvel/placement.hpp"
#include "desktop/native/settings/load.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tamboa::pointer {
namespace {

double sub(int a, int b) {
  const long long d = static_cast<long long>(a) - b;
  constexpr long long lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  return static_cast<double>(d < lo ? lo : d > hi ? hi : d);
}

void emit(place::DorvelShell& d, const char* kind) {
  d.windows.emit_all("dorvel-pointer", std::string("\"") + kind + "\"");
}

}  // namespace

InputEdges input_edges(const KeyStates& before, const KeyStates& now, bool clicked_between) {
  InputEdges e;
  e.left_press = now.left && !before.left;
  e.left_release = !now.left && before.left;
  e.quick_click = !now.left && !before.left && clicked_between;
  e.right_press = now.right && !before.right;
  e.esc_press = now.esc && !before.esc;
  e.any_press = e.left_press || e.right_press;
  return e;
}

bool is_click(const std::optional<Point>& press, const std::optional<Point>& release, double scale) {
  if (!press || !release) return true;
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1;
  const double dx = sub(release->first, press->first) / s, dy = sub(release->second, press->second) / s;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  return dx * dx + dy * dy < 16;
}

bool is_compact(double height, bool desk) {
  return std::isfinite(height) && height > 0 && (height <= 40 || (desk && height <= 180));
}

void route_pointer(place::DorvelShell& d, const PointerPass& pass) {
  std::vector<std::string> labels;
  if (d.windows.exists(place::main_dorvel_label)) labels.emplace_back(place::main_dorvel_label);
  const auto creating = d.record.mirror_being_created.get();
  for (std::string_view mirror : place::mirror_labels) {
    if (d.windows.exists(mirror) && d.windows.is_visible(mirror) == std::optional<bool>(true) &&
        !(creating && *creating == mirror)) {
      labels.emplace_back(mirror);
    }
  }
  if (labels.empty() || !pass.edges.any()) return;
  const bool active = d.record.pointer_active.load();
  const bool released = pass.edges.left_release || pass.edges.quick_click;
  // Read only for a release: the settings file is not read on every pass.
  const bool desk = released && settings::load_ui_settings().style == "desk";
  for (const std::string& label : labels) {
    if (!hit_test(d, label)) continue;
    if (released && !active) {
      const auto g = d.windows.geometry(label);
      const double scale = place::window_scale(g ? std::optional<double>(g->scale) : std::nullopt);
      const auto size = d.screen.server_rect(label);
      const double actual = size ? size->height / scale : 0;
      const double asked = d.record.placement_request.get().height;
      const double height = std::max(actual, std::isfinite(asked) && asked > 0 ? asked : 0.0);
      if (is_click(pass.press, pass.release, scale) && is_compact(height, desk)) emit(d, "primary");
    }
    if (pass.edges.right_press) emit(d, "secondary");
  }
  if (pass.edges.any_press && !hit_test(d, labels.front())) emit(d, "outside");
  if (pass.edges.esc_press) emit(d, "esc");
}

void route_reading(place::DorvelShell& d, std::optional<Point>& press, const std::optional<shell::PointerState>& before,
                   const std::optional<shell::PointerState>& now, bool clicked_between) {
  if (!before || !now) return;
  const InputEdges edges = input_edges({before->left_down, before->right_down, before->esc_down},
                                       {now->left_down, now->right_down, now->esc_down}, clicked_between);
  PointerPass pass;
  pass.edges = edges;
  if (edges.left_press) press = Point{now->x, now->y};
  pass.press = press;
  if (edges.left_release || edges.quick_click) pass.release = Point{now->x, now->y};
  if (edges.left_release) press.reset();
  route_pointer(d, pass);
}

}  // namespace tamboa::pointer
