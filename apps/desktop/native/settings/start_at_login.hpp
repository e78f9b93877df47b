#pragma once
// Starting the program when the user logs in: the XDG autostart entry
// tam-boa-desktop.desktop, written (replaced in one step) and removed by the
// program itself.
#include "desktop/native/settings/settings_host.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::settings {

inline constexpr std::string_view autostart_entry_name = "tam-boa-desktop.desktop";

// $XDG_CONFIG_HOME/autostart when that is absolute, else ~/.config/autostart;
// none without an absolute home.
std::optional<std::filesystem::path> autostart_folder(const StartAtLoginOptions& options = {});

// The program as an Exec argument: in double quotes, with ", `, $ and the
// backslash escaped by a backslash and then every backslash doubled for the
// string value,
// and % doubled. None for a path that is not UTF-8 or holds a control
// character, which no entry can carry.
std::optional<std::string> exec_argument(std::string_view program);

// The whole entry for the program; none as for exec_argument.
std::optional<std::string> desktop_entry(std::string_view program);

// On: the entry written for the running program; the error text when the
// program's path cannot be found or the entry cannot be written. Off: the
// entry removed; a missing one is fine and any failure is ignored.
std::optional<std::string> apply_start_at_login(bool on, const StartAtLoginOptions& options = {});

}  // namespace tamboa::settings
