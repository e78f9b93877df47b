#include "desktop/native/app/window_records.hpp"

namespace tamboa::app {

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
  // Every page shares one web process: a second one cost about 35 MB of
  // its own and a second allocator waking at rest, while the pages beside
  // the Dorvel page stay hidden and idle most of the time.
  r.web_process_group = "pages";
  return r;
}

}  // namespace tamboa::app
