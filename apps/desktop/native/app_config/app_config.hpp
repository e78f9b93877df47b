#pragma once
// Everything the webview window shell needs before the first window exists,
// as one constant record: product, version, the six windows, the content
// security policy, which windows may call which of the shell's own
// commands, the window icon and the embedded web files.
#include "desktop/native/assets/asset_table.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::app_config {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const Rgba&) const = default;
};

struct Point {
  double x = 0, y = 0;
};

struct Size {
  double width = 0, height = 0;
};

// One declared window. Sizes are logical pixels of the page area.
struct WindowSpec {
  std::string label;
  std::string page;   // path within the program's page origin, "/settings"
  std::string title;
  double width = 0;
  double height = 0;
  std::optional<Point> position;
  std::optional<Size> min_size;
  bool centered = false;
  bool resizable = false;
  bool focused = false;
  bool transparent = false;
  bool decorated = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = false;
  bool visible = false;          // every window starts hidden
  bool create_at_start = true;
  std::optional<Rgba> background;
  // Common to every window of this program.
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool maximized = false;
  bool focusable = true;
  bool incognito = false;
  bool zoom_hotkeys = false;
  bool file_drop = true;
  bool content_protected = false;
};

// The shell's own commands, by what they do. Pages call the program's own
// commands (the IPC command router) outside these grants.
enum class ShellCommandKind {
  app_info,
  events,
  images,
  menus,
  paths,
  resources,
  tray,
  webviews,
  window_queries,
  window_controls,
};

struct PermissionGrant {
  std::string name;
  std::vector<std::string> windows;          // labels, matched exactly
  std::vector<ShellCommandKind> commands;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  SemanticVersion semantic_version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
  std::string package_authors;
  std::string front_end_folder;
  // Set only in a development build that loads its pages from a dev server.
  std::optional<std::string> development_server;
  std::vector<std::string> bundle_icons;
  std::vector<WindowSpec> windows;
  std::string security_policy;
  std::vector<PermissionGrant> grants;
  std::span<const unsigned char> default_window_icon_png;
  assets::AssetTable assets;
  assets::ScriptHashes script_hashes;
};

// The shipped configuration with the given embedded files. Touches no file.
AppConfig build(const assets::AssetTable& assets, const assets::ScriptHashes& hashes);

// The policy every page is served under, before its script hashes are
// added. Scripts run only from the program's origin or by hash; a
// development server origin is added only when one is given.
std::string content_security_policy(const std::optional<std::string>& development_server);

// The shell's page commands that exist today and what kind they are.
std::optional<ShellCommandKind> shell_command_kind(std::string_view command);

// Nothing when a page of window `label` may call the shell command, else
// the refusal "Command <name> not allowed by ACL". An unknown command is
// refused too.
std::optional<std::string> check_shell_command(const AppConfig& config, std::string_view label,
                                               std::string_view command);

}  // namespace tamboa::app_config
