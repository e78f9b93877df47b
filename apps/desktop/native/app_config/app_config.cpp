/*
 * Turns constant tables of windows, shell permissions and policy directives into one AppConfig
 * record, and answers from such a record whether a page may call a shell command. build copies
 * each window row into a WindowSpec, takes the policy text from content_security_policy and adds
 * two grants. check_shell_command maps a command name to its kind through shell_command_kind, then
 * looks for one grant that holds both that kind and the calling window's label. The functions keep
 * no state between calls.
 */
#include "desktop/native/app_config/app_config.hpp"

#include "desktop/native/app_config/window_icon.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/version/program_version.hpp"

#include <algorithm>
#include <array>

namespace tamboa::app_config {

namespace {

constexpr Rgba near_black{10, 10, 12, 255};
constexpr Rgba clear{0, 0, 0, 0};

// Rows are filled by position, so a new or moved field has to change in all six rows of
// window_rows and be copied in build as well.
struct WindowRow {
  std::string_view label, page, title;
  double width, height;
  std::optional<Point> position;
  std::optional<Size> min_size;
  bool centered, resizable, focused, transparent, decorated, always_on_top, skip_taskbar, shadow;
  Rgba background;
};

// In the order the shell creates them.
constexpr std::array<WindowRow, 6> window_rows{{
    //  label      page        title                  w     h    position       min size
    {window_label::dorvel, "/", "Tam Boa", 328, 40, Point{0, 0}, std::nullopt,
     /*centered*/ false, /*resizable*/ false, /*focused*/ false, /*transparent*/ true, /*decorated*/ false,
     /*always_on_top*/ true, /*skip_taskbar*/ true, /*shadow*/ false, clear},
    {window_label::connect, "/connect", "Connect agents", 560, 780, std::nullopt, std::nullopt,
     true, false, true, false, true, false, false, true, near_black},
    {window_label::settings, "/settings", "Tam Boa \u00b7 Settings", 1200, 800, std::nullopt, Size{900, 620},
     true, true, true, false, false, false, false, true, near_black},
    {window_label::onboard, "/onboard", "Set up Tam Boa", 1000, 720, std::nullopt, std::nullopt,
     true, true, true, false, true, false, false, true, near_black},
    {window_label::sounds, "/sounds", "Tam Boa Sounds", 1100, 760, std::nullopt, std::nullopt,
     true, true, true, false, true, false, false, true, near_black},
    {window_label::card, "/card", "Pet card", 1280, 900, std::nullopt, std::nullopt,
     true, true, true, false, true, false, false, true, near_black},
}};

// Holds all eight dorvel labels although window_rows declares one of them, because a grant is
// matched on the exact label: dorvel-5 passes and dorvel-9 does not. A label added to
// window_label::dorvel_windows needs an entry here too before its pages get these commands.
constexpr std::array<std::string_view, 13> shell_default_windows{
    "card",     "connect",  "dorvel",   "dorvel-2", "dorvel-3", "dorvel-4", "dorvel-5",
    "dorvel-6", "dorvel-7", "dorvel-8", "onboard",  "settings", "sounds",
};

// Every kind except window_controls, which build grants to the settings window alone.
constexpr std::array<ShellCommandKind, 9> shell_default_kinds{
    ShellCommandKind::app_info, ShellCommandKind::events,   ShellCommandKind::images,
    ShellCommandKind::menus,    ShellCommandKind::paths,    ShellCommandKind::resources,
    ShellCommandKind::tray,     ShellCommandKind::webviews, ShellCommandKind::window_queries,
};

// Links an exact command name to the kind that grants are written in. A kind that no row of
// shell_commands uses, such as tray, cannot be reached through check_shell_command even when
// granted, as the lookup starts from a name.
struct ShellCommand {
  std::string_view name;
  ShellCommandKind kind;
};

// What the page-side shell module sends (src/lib/shell.ts).
constexpr std::array<ShellCommand, 8> shell_commands{{
    {"shell:app.getVersion", ShellCommandKind::app_info},
    {"shell:event.emit", ShellCommandKind::events},
    {"shell:event.emitTo", ShellCommandKind::events},
    {"shell:window.isMaximized", ShellCommandKind::window_queries},
    {"shell:window.close", ShellCommandKind::window_controls},
    {"shell:window.minimize", ShellCommandKind::window_controls},
    {"shell:window.toggleMaximize", ShellCommandKind::window_controls},
    {"shell:window.startDragging", ShellCommandKind::window_controls},
}};

struct Directive {
  std::string_view name;
  std::array<std::string_view, 3> sources;  // empty ones unused
  bool dev_server;                          // the dev server origin follows
  bool dev_websocket;                       // and its websocket origin
};

// No 'unsafe-inline' for scripts: only the program's own files and the
// hashed bootstrap scripts run, so no other script gets the pages' IPC.
constexpr std::array<Directive, 6> policy_rows{{
    {"default-src", {"'self'"}, true, false},
    {"script-src", {"'self'"}, true, false},
    {"style-src", {"'self'", "'unsafe-inline'"}, true, false},
    {"font-src", {"'self'"}, true, false},
    {"img-src", {"'self'", "data:"}, true, false},
    {"connect-src", {"'self'", "ipc:"}, true, true},
}};

}  // namespace

std::string content_security_policy(const std::optional<std::string>& development_server) {
  std::string websocket;
  if (development_server) {
    const std::string_view s = *development_server;
    websocket = s.starts_with("https://") ? "wss://" + std::string(s.substr(8))
                : s.starts_with("http://") ? "ws://" + std::string(s.substr(7))
                                           : std::string(s);
  }
  std::string out;
  for (const Directive& d : policy_rows) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (std::string_view s : d.sources) {
      if (s.empty()) continue;
      out += ' ';
      out += s;
    }
    if (development_server && d.dev_server) out += " " + *development_server;
    if (development_server && d.dev_websocket) out += " " + websocket;
  }
  return out;
}

AppConfig build(const assets::AssetTable& assets, const assets::ScriptHashes& hashes) {
  AppConfig c;
  c.product_name = "Tam Boa";
  c.version = std::string(app::program_version);
  c.semantic_version = {app::program_version_major, app::program_version_minor, app::program_version_patch, "", ""};
  c.identifier = "dev.tamboa.desktop";
  c.package_name = "tam-boa-desktop";
  c.package_description = "Tam Boa desktop shell";
  c.front_end_folder = "../build";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.ico"};
  for (const WindowRow& r : window_rows) {
    // Fields that the row lacks keep their WindowSpec defaults, so the window is hidden, created
    // at start and closable.
    WindowSpec w;
    w.label = r.label;
    w.page = r.page;
    w.title = r.title;
    w.width = r.width;
    w.height = r.height;
    w.position = r.position;
    w.min_size = r.min_size;
    w.centered = r.centered;
    w.resizable = r.resizable;
    w.focused = r.focused;
    w.transparent = r.transparent;
    w.decorated = r.decorated;
    w.always_on_top = r.always_on_top;
    w.skip_taskbar = r.skip_taskbar;
    w.shadow = r.shadow;
    w.background = r.background;
    c.windows.push_back(std::move(w));
  }
  // development_server has not been set at this point, so the policy carries no development
  // origin. The text is computed once; setting the field afterwards does not change it.
  c.security_policy = content_security_policy(c.development_server);
  c.grants.push_back({"shell defaults",
                      std::vector<std::string>(shell_default_windows.begin(), shell_default_windows.end()),
                      std::vector<ShellCommandKind>(shell_default_kinds.begin(), shell_default_kinds.end())});
  // Grants add up: settings is also in the shell defaults, so its pages hold both sets, while
  // connect gets no window controls.
  c.grants.push_back({"window controls", {std::string(window_label::settings)}, {ShellCommandKind::window_controls}});
  c.default_window_icon_png = window_icon_png();
  // Copies the table's span, not the files, so the entries must outlive the returned config.
  c.assets = assets;
  c.script_hashes = hashes;
  return c;
}

std::optional<ShellCommandKind> shell_command_kind(std::string_view command) {
  for (const ShellCommand& s : shell_commands) {
    if (s.name == command) return s.kind;
  }
  return std::nullopt;
}

// An empty result means allowed. For settings and shell:window.close the kind is window_controls:
// the first grant names the window but lacks the kind, the second has both. For connect only the
// first grant names the window, so the refusal text comes back.
std::optional<std::string> check_shell_command(const AppConfig& config, std::string_view label,
                                               std::string_view command) {
  if (const std::optional<ShellCommandKind> kind = shell_command_kind(command)) {
    for (const PermissionGrant& g : config.grants) {
      const bool names_window = std::find(g.windows.begin(), g.windows.end(), label) != g.windows.end();
      if (names_window && std::find(g.commands.begin(), g.commands.end(), *kind) != g.commands.end()) {
        return std::nullopt;
      }
    }
  }
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace tamboa::app_config
