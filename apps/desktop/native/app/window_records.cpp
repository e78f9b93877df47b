#include "desktop/native/app/window_records.hpp"

#include "desktop/native/app_config/window_label.hpp"

namespace tamboa::app {
namespace {

bool is_dorvel_window(std::string_view label) {
  for (const auto name : app_config::window_label::dorvel_windows) {
    if (label == name) return true;
  }
  return false;
}

}  // namespace

std::string page_url(const shell::PageOrigin& origin, std::string_view page) {
  std::string url = origin.text();
  if (page.empty() || page.front() != '/') url += '/';
  url += page;
  return url;
}

shell::WindowRecord window_record(const app_config::WindowSpec& spec, const shell::PageOrigin& origin,
                                  std::span<const unsigned char> icon_png) {
  shell::WindowRecord r;
  r.label = spec.label;
  r.title = spec.title;
  r.width = spec.width;
  r.height = spec.height;
  if (spec.position) {
    r.x = spec.position->x;
    r.y = spec.position->y;
  }
  if (spec.min_size) {
    r.min_width = spec.min_size->width;
    r.min_height = spec.min_size->height;
  }
  r.centered = spec.centered;
  r.resizable = spec.resizable;
  r.focus_on_show = spec.focused;
  r.transparent = spec.transparent;
  r.decorated = spec.decorated;
  r.keep_above = spec.always_on_top;
  r.skip_taskbar = spec.skip_taskbar;
  r.shadow = spec.shadow;
  r.accept_focus = spec.focusable;
  r.popup = spec.transparent && !spec.decorated;
  if (spec.background) {
    r.background = shell::Colour{spec.background->red, spec.background->green, spec.background->blue,
                                 spec.background->alpha};
  }
  r.icon_png = icon_png;
  r.url = page_url(origin, spec.page);
  // The Dorvel windows keep a web process of their own; the other windows,
  // hidden most of the time, share one between them.
  r.web_process_group = is_dorvel_window(spec.label) ? "dorvel" : "secondary";
  return r;
}

}  // namespace tamboa::app
