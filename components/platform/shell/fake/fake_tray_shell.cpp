/*
 * Keeps tray icons in a public map by id, so a test reads back what was last given and can call
 * the handlers; a text set in refuse fails create and leaves the map as it was.
 */
#include "platform/shell/fake/fake_tray_shell.hpp"

namespace tamboa::shell {

std::optional<std::string> FakeTrayShell::create(const std::string& id, const TrayPicture& picture,
                                                 const std::string& tooltip, const TrayMenu& menu,
                                                 TrayHandlers handlers) {
  if (refuse) return refuse;
  // A second create with the same id replaces the whole icon, handlers included.
  icons[id] = Icon{picture, tooltip, menu, std::move(handlers)};
  return std::nullopt;
}

bool FakeTrayShell::exists(const std::string& id) const { return icons.count(id) != 0; }

bool FakeTrayShell::set_menu(const std::string& id, const TrayMenu& menu) {
  auto found = icons.find(id);
  if (found == icons.end()) return false;
  found->second.menu = menu;
  return true;
}

bool FakeTrayShell::set_tooltip(const std::string& id, const std::string& tooltip) {
  auto found = icons.find(id);
  if (found == icons.end()) return false;
  found->second.tooltip = tooltip;
  return true;
}

}  // namespace tamboa::shell
