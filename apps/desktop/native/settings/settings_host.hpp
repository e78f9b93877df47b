#pragma once
// What the settings commands reach the rest of the program through: the
// running bridge's slot, the blocking pool, the seams the window shell, the
// tray and the Dorvel window fill in, and the settings' own record (the
// section the settings window was last asked to open at). Each seam left
// empty does nothing.
#include "account/account_reply.hpp"
#include "account/http/exchange_options.hpp"
#include "bridge/server/bridge_start.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/slot.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::settings {

struct SettingsSeams {
  // tray::rebuild: the tray menu and tooltip in the current language.
  std::function<void()> rebuild_tray;
  // dorvel::store_display_mode with the mode word and the display id.
  std::function<void(const std::string& mode, const std::string& id)> store_display_mode;
  // The event with its JSON payload to the Dorvel window and each copy.
  std::function<void(std::string_view event, const std::string& payload)> emit_to_dorvel_windows;
  // Posts settings::replace_dorvel_after_save to the main thread.
  std::function<void()> replace_dorvel_after_save;
  // settings::open_settings_at (main thread).
  std::function<void(const std::optional<std::string>& section)> open_settings_at;
  // Opens the folder in the desktop's file manager; false when it could not.
  std::function<bool(const std::filesystem::path& folder)> open_folder;
};

// The account service and the client's seams; unset members take the real
// ones, the defaults being the production figures.
struct AccountOptions {
  std::function<account::Result<std::string>()> base_url;
  std::function<std::optional<std::string>()> install_hash;
  account::http::ExchangeOptions exchange;
  // The diagnostics upload's own deadline.
  std::chrono::milliseconds diagnostics_limit{30000};
  // Where the operating system names itself.
  std::filesystem::path os_release = "/etc/os-release";
};

// Where the autostart entry goes and what it starts; unset members take the
// running program and the XDG autostart folder.
struct StartAtLoginOptions {
  std::function<std::optional<std::filesystem::path>()> program_path;
  std::optional<std::filesystem::path> autostart_folder;
};

// The section the last opening asked for, kept until the next opening.
struct PendingSection {
  std::mutex mutex;
  std::optional<std::string> section;
};

struct SettingsHost {
  runtime::Slot<std::optional<server::BridgeHandle>>& running_bridge;
  runtime::Executor blocking;
  SettingsSeams seams{};
  AccountOptions account{};
  StartAtLoginOptions start_at_login{};
  PendingSection pending{};
};

}  // namespace tamboa::settings
