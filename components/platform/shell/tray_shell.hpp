#pragma once
// The tray icon with its menu, as the rest of the program sees it. Main
// thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tamboa::shell {

// A plain text item: enabled, no accelerator.
struct TrayItem {
  std::string id;
  std::string text;
};

// No separators, no sub-menus.
struct TrayMenu {
  std::vector<TrayItem> items;
};

// 8-bit RGBA rows, top row first.
struct TrayPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct TrayHandlers {
  std::function<void(const std::string& item_id)> menu;
  // The icon itself was activated (AppIndicator's secondary activation).
  std::function<void()> activate;
};

class TrayShell {
 public:
  virtual ~TrayShell() = default;
  // An error text when the icon could not be made.
  virtual std::optional<std::string> create(const std::string& id, const TrayPicture& picture,
                                            const std::string& tooltip, const TrayMenu& menu,
                                            TrayHandlers handlers) = 0;
  virtual bool exists(const std::string& id) const = 0;
  // Replaces the whole menu; false when there is no such icon.
  virtual bool set_menu(const std::string& id, const TrayMenu& menu) = 0;
  virtual bool set_tooltip(const std::string& id, const std::string& tooltip) = 0;
};

}  // namespace tamboa::shell
