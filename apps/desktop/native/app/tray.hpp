#pragma once
// The tray icon's menu: its items in the current language, the menu's
// actions, and the update item's restart.
#include "desktop/native/app/app_handle.hpp"
#include "platform/runtime/task.hpp"
#include "platform/shell/tray_shell.hpp"

#include <array>
#include <string>
#include <string_view>

namespace tamboa::tray {

inline constexpr std::string_view icon_id = "tam-boa";
inline constexpr std::string_view tooltip_key = "tray.tooltip";

struct ItemRow {
  std::string_view id;
  std::string_view key;
  bool update_only;
};

// AppIndicator gives no click on the icon: its first item (also the
// secondary activation) shows the Dorvel window, under the program's name.
inline constexpr std::array<ItemRow, 8> item_rows{{
    {"dorvel", "tray.tooltip", false},
    {"settings", "tray.settings", false},
    {"feedback", "tray.feedback", false},
    {"card", "tray.card", false},
    {"onboard", "tray.setup", false},
    {"connect", "tray.connect", false},
    {"update", "tray.update", true},
    {"quit", "tray.quit", false},
}};

// The items in order, texts in `language`; the update item only with a
// staged update.
shell::TrayMenu menu_for(bool staged_update, std::string_view language);

// The menu in the current language, asking the updater for a staged update.
shell::TrayMenu build(app::AppHandle& app);

// Any thread: a fresh menu and tooltip for the icon, on the main thread.
// Nothing when there is no icon.
void rebuild(app::AppHandle& app);

// Main thread: the chosen item's action, then the windows are tidied.
void on_menu_event(app::AppHandle& app, const std::string& id);

}  // namespace tamboa::tray

namespace tamboa::app {

// Stages the update for the next start and restarts; refused while a card
// waits. Errors are dropped.
runtime::Task<void> update_relaunch_task(AppHandle app);

}  // namespace tamboa::app
