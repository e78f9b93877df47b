/*
 * Knows where each agent keeps its hook or settings file and decides whether a folder may serve as
 * a test folder. One table, indexed by AgentKind, gives the usual place and the place inside a
 * test folder; config_path joins the first to the home folder or the configuration base, with
 * Claude's settings and Grok's second file handled apart. The same table feeds the list of guarded
 * folders, so a new row is guarded as well. Environment variables are read again on each call, so
 * answers follow changes to them.
 */
#include "adapters/installers/agent_locations.hpp"

#include <array>
#include <cstdlib>

#include "adapters/installers/agent_status.hpp"
#include "platform/text.hpp"
#include "platform/places.hpp"

namespace tamboa::profile {
namespace {

namespace fs = std::filesystem;
using installers::Answer;

// Both columns are relative paths: home is joined to a base folder by config_path, test is meant
// for a test folder.
struct LocationRow {
  AgentKind kind;
  std::string_view home;
  std::string_view test;
};

using K = AgentKind;
// Devin's home column is relative to the configuration base; Grok's two
// columns are the default hook file (config.toml is below).
constexpr std::array<LocationRow, 27> locations = {{
    {K::codex, ".codex/hooks.json", "codex/hooks.json"},
    {K::codex_app, ".codex/hooks.json", "codex-app/hooks.json"},
    {K::gemini, ".gemini/settings.json", "gemini/settings.json"},
    {K::grok, ".grok/hooks/tam-boa.json", "grok/hooks/tam-boa.json"},
    {K::copilot, ".copilot/hooks/tam-boa.json", "copilot/hooks/tam-boa.json"},
    {K::cursor, ".cursor/hooks.json", "cursor/hooks.json"},
    {K::cursor_cli, ".cursor/hooks.json", "cursor-cli/hooks.json"},
    {K::claude, ".claude/settings.json", "claude/settings.json"},
    {K::claude_ide, ".claude/settings.json", "claude-ide/settings.json"},
    {K::claude_desktop, ".claude/settings.json", "claude-desktop/settings.json"},
    {K::vscode, ".copilot/hooks/tam-boa-vscode.json", "vscode/hooks/tam-boa.json"},
    {K::windsurf, ".codeium/windsurf/hooks.json", "windsurf/hooks.json"},
    {K::antigravity, ".gemini/config/hooks.json", "antigravity/hooks.json"},
    // Cline runs the executable named exactly after the event.
    {K::cline, "Documents/Cline/Hooks/PreToolUse", "cline/hooks/PreToolUse"},
    {K::opencode, ".config/opencode/plugins/tam-boa.js", "opencode/plugins/tam-boa.js"},
    {K::kilo, ".config/kilo/plugins/tam-boa.js", "kilo/plugins/tam-boa.js"},
    {K::factory, ".factory/hooks.json", "factory/hooks.json"},
    {K::amp, ".config/amp/plugins/tam-boa.js", "amp/plugins/tam-boa.js"},
    {K::qwen, ".qwen/settings.json", "qwen/settings.json"},
    {K::qoder, ".qoder/settings.json", "qoder/settings.json"},
    {K::codebuddy, ".codebuddy/settings.json", "codebuddy/settings.json"},
    {K::devin, "devin/config.json", "devin/config.json"},
    {K::kimi, ".kimi-code/config.toml", "kimi/config.toml"},
    {K::kiro, ".kiro/hooks/tam-boa.json", "kiro/hooks/tam-boa.json"},
    {K::mistral, ".vibe/hooks.toml", "mistral/hooks.toml"},
    {K::pi, ".pi/agent/extensions/tam-boa.js", "pi/agent/extensions/tam-boa.js"},
    {K::hermes, ".hermes/config.yaml", "hermes/config.yaml"},
}};

// home_entry and test_folder_entry use the kind's number as an index, so a row out of place would
// send one agent's hooks to another agent's file. The check runs at compile time.
constexpr bool locations_in_kind_order() {
  for (std::size_t i = 0; i < locations.size(); ++i) {
    if (static_cast<std::size_t>(locations[i].kind) != i) return false;
  }
  return true;
}
static_assert(locations_in_kind_order(), "one location row per kind, in kind order");

// Grok has two possible files; these are used instead of its table row when its hooks go into
// config.toml.
constexpr std::string_view grok_toml_home = ".grok/config.toml";
constexpr std::string_view grok_toml_test = "grok/config.toml";

// Folders under the home folder that a test folder may never touch.
constexpr std::array<std::string_view, 23> guarded_folders = {
    ".claude", ".codex",   ".gemini", ".grok",      ".copilot", ".cursor", ".windsurf",  ".codeium",
    ".antigravity", ".kilocode", ".vscode", ".cline", ".config", ".factory", ".qwen", ".kimi-code",
    ".kiro",   ".qoder",   ".codebuddy", ".vibe",   ".hermes",  ".pi",     "Documents/Cline",
};

constexpr std::array<std::string_view, 3> cline_main_names = {"PreToolUse", "PreToolUse.sh", "PreToolUse.ps1"};

// A variable set to nothing gives an empty string, not nullopt, and callers treat the two
// differently.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// valid_utf8 replaces broken bytes, so the text was valid exactly when it comes back unchanged.
bool valid_text(std::string_view s) { return text::valid_utf8(s) == s; }

std::optional<fs::path> absolute_folder(const std::optional<std::string>& value) {
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

// The path as the kernel would resolve it, links included; the part that
// does not exist yet is normalised as text.
fs::path real_location(const fs::path& p) {
  // Neither step throws: if the absolute form cannot be made the path is used as given, and if
  // links cannot be resolved the path is only tidied as text.
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) abs = p;
  fs::path real = fs::weakly_canonical(abs, ec);
  if (ec) real = abs.lexically_normal();
  return real;
}

// Drops trailing slashes so that "/t/x/" and "/t/x" compare equal. The root "/" becomes an empty
// key, which path_inside relies on.
std::string path_key(const fs::path& p) {
  std::string key = p.string();
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

bool is_main_cline_script(const fs::path& script) {
  const std::string name = script.filename().string();
  for (const auto candidate : cline_main_names) {
    if (name == candidate) return true;
  }
  return false;
}

struct Guarded {
  fs::path real;
  std::string shown;  // the folder as the refusal names it
};

// The fixed folders come first because guard_test_folder names the first match, and their short
// names such as ".codex" read better in the refusal than a full path. Duplicates from the second
// loop do no harm.
std::vector<Guarded> guarded_places(const fs::path& home) {
  std::vector<Guarded> places;
  for (const auto folder : guarded_folders) {
    places.push_back({real_location(home / folder), std::string(folder)});
  }
  // Every kind's real folder, so one outside the home folder (Devin's
  // under the configuration base) is guarded too; those under the home
  // folder are already named above.
  for (std::size_t i = 0; i < locations.size(); ++i) {
    const auto kind = static_cast<AgentKind>(i);
    std::vector<fs::path> files;
    if (kind == AgentKind::devin) {
      // Without a configuration base there is no Devin folder to guard, and the kind adds nothing.
      if (const auto base = config_base()) files.push_back(*base / locations[i].home);
    } else {
      files.push_back(home / locations[i].home);
      if (kind == AgentKind::grok) files.push_back(home / grok_toml_home);
    }
    if (is_claude_family(kind)) {
      // CLAUDE_CONFIG_DIR can move the settings away from the home folder, so the folder in use is
      // guarded along with the usual one.
      if (const auto settings = install::claude_settings_path()) files.push_back(*settings);
    }
    for (const auto& file : files) {
      // The parent folder is guarded, not just the file, so a test folder cannot sit beside an
      // agent's real hook file.
      const fs::path real = real_location(file.parent_path());
      places.push_back({real, real.string()});
    }
  }
  return places;
}

}  // namespace

std::optional<fs::path> home_folder() {
  // USERPROFILE decides as soon as it is set: if it is empty or does not begin with '/', the
  // result is empty and HOME is not tried.
  if (auto profile = env("USERPROFILE")) return absolute_folder(profile);
  return absolute_folder(env("HOME"));
}

std::optional<fs::path> config_base() { return platform::config_base(); }

std::string_view home_entry(AgentKind kind, bool grok_config_toml) {
  if (kind == AgentKind::grok && grok_config_toml) return grok_toml_home;
  const auto i = static_cast<std::size_t>(kind);
  // A kind beyond the table gives an empty view instead of reading past its end.
  return i < locations.size() ? locations[i].home : std::string_view{};
}

std::string_view test_folder_entry(AgentKind kind, bool grok_config_toml) {
  if (kind == AgentKind::grok && grok_config_toml) return grok_toml_test;
  const auto i = static_cast<std::size_t>(kind);
  return i < locations.size() ? locations[i].test : std::string_view{};
}

bool is_claude_family(AgentKind kind) {
  return kind == AgentKind::claude || kind == AgentKind::claude_ide || kind == AgentKind::claude_desktop;
}

// Claude's kinds go first because their file can be moved by CLAUDE_CONFIG_DIR, and Devin's hangs
// from the configuration base; neither needs the home folder lookup below. The result is only a
// path, and the file need not exist.
Answer<fs::path> config_path(AgentKind kind) {
  if (is_claude_family(kind)) return install::claude_settings_path();
  if (kind == AgentKind::devin) {
    const auto base = config_base();
    if (!base) return Answer<fs::path>(std::unexpect, "APPDATA is not set.");
    return Answer<fs::path>(*base / home_entry(kind, false));
  }
  const auto home = home_folder();
  if (!home) return Answer<fs::path>(std::unexpect, "The home directory is not set.");
  const bool toml = kind == AgentKind::grok && grok_uses_config_toml();
  return Answer<fs::path>(*home / home_entry(kind, toml));
}

// A missing, blank or broken folder variable, or a status without this exact value, means the
// default hook file.
bool grok_uses_config_toml() {
  const auto folder = env("TAM_BOA_CONFIG_DIR");
  if (!folder || !valid_text(*folder) || text::is_blank(*folder)) return false;
  const auto status = agent_status::read_status(fs::path(*folder));
  const auto location = status.find("grokHookLocation");
  // The type is tested before get_ref, which throws when the value is not a string.
  return location != status.end() && location->is_string() &&
         location->get_ref<const std::string&>() == "config-toml";
}

Answer<std::string> test_folder_from_env() {
  const auto value = env("TAM_BOA_PROFILE_DIR");
  if (!value || !valid_text(*value)) {
    return Answer<std::string>(std::unexpect, 
        "Set TAM_BOA_PROFILE_DIR to a test folder. Real agent config folders are refused.");
  }
  // The guard checks the trimmed text and the same text is returned, so the caller gets exactly
  // the folder that was checked, though not its resolved form.
  const std::string trimmed(text::trim(*value));
  if (trimmed.empty()) return Answer<std::string>(std::unexpect, "TAM_BOA_PROFILE_DIR is empty.");
  if (auto refused = guard_test_folder(trimmed)) return Answer<std::string>(std::unexpect, *refused);
  return Answer<std::string>(trimmed);
}

// An empty result means the folder is accepted; otherwise it holds the refusal to show. Without a
// home folder the guarded places cannot be worked out, so the answer is a refusal.
installers::Failure guard_test_folder(const fs::path& target) {
  const auto home = home_folder();
  if (!home) return "The home directory is not set, so nothing was written.";
  // Both sides are resolved before comparing, so a link that leads into an agent's folder is
  // judged by where it points.
  const fs::path real_target = real_location(target);
  if (same_path(real_target, real_location(*home))) return "TAM_BOA_PROFILE_DIR cannot be your home directory.";
  for (const auto& place : guarded_places(*home)) {
    // Overlap is refused in both directions. With the home /home/u, /home/u/.codex/t lies inside a
    // guarded folder, and /home is refused because guarded folders lie inside it.
    if (same_path(real_target, place.real) || path_inside(real_target, place.real) ||
        path_inside(place.real, real_target)) {
      return "Refusing to write " + place.shown + ". Point TAM_BOA_PROFILE_DIR at a test folder.";
    }
  }
  return std::nullopt;
}

// Compares text only and resolves no links, so callers that care about links pass paths through
// real_location first.
bool same_path(const fs::path& a, const fs::path& b) { return path_key(a) == path_key(b); }

bool path_inside(const fs::path& a, const fs::path& b) {
  const std::string ka = path_key(a);
  const std::string kb = path_key(b);
  // The added slash keeps siblings apart: "/t/ab" is not inside "/t/a", but "/t/a/b" is. A path is
  // not inside itself, as the sizes must differ. With b as "/" the key is empty and each longer
  // absolute path counts as inside.
  return kb.size() < ka.size() && ka.compare(0, kb.size() + 1, kb + "/") == 0;
}

// Gives the plugin file that goes with a main script, or nothing if the script is not in a hooks
// folder. /t/cline/hooks/PreToolUse gives /t/cline/plugins/tam-boa.js, while
// Documents/Cline/Hooks/PreToolUse gives .cline/plugins/tam-boa.js under the home folder.
std::optional<fs::path> cline_plugin_dir(const fs::path& script) {
  if (!is_main_cline_script(script)) return std::nullopt;
  const fs::path folder = script.parent_path();
  if (folder.empty() || text::ascii_lower(folder.filename().string()) != "hooks") return std::nullopt;
  const fs::path above = folder.parent_path();
  if (above.empty() || above == folder) return std::nullopt;
  // The exact lower-case "hooks" tells the test folder's layout from the real one, whose folder is
  // spelled "Hooks"; the earlier test accepts both.
  if (text::ascii_lower(above.filename().string()) == "cline" && folder.filename() == "hooks") {
    return above / "plugins" / "tam-boa.js";
  }
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / ".cline" / "plugins" / "tam-boa.js";
}

// The main script's extension is carried over to its siblings, so PreToolUse.ps1 gives a .ps1 file
// for each event in cline_script_events, in the same folder. The paths are only built, not looked
// for on disk, and another script name gives an empty list.
std::vector<fs::path> cline_script_files(const fs::path& script) {
  if (!is_main_cline_script(script)) return {};
  const fs::path folder = script.parent_path();
  if (folder.empty()) return {};
  const std::string name = script.filename().string();
  const std::string extension = name.ends_with(".sh") ? ".sh" : name.ends_with(".ps1") ? ".ps1" : "";
  std::vector<fs::path> files;
  for (const auto event : cline_script_events) files.push_back(folder / (std::string(event) + extension));
  return files;
}

}  // namespace tamboa::profile

namespace tamboa::install {

// An empty CLAUDE_CONFIG_DIR, or one that is not valid UTF-8, counts as not set and leads to
// .claude in the home folder. A relative one is an error instead, so hooks are not written to a
// file Claude Code may not read.
installers::Answer<std::filesystem::path> claude_settings_path() {
  using R = installers::Answer<std::filesystem::path>;
  if (const char* dir = std::getenv("CLAUDE_CONFIG_DIR"); dir != nullptr && *dir != '\0') {
    const std::string value(dir);
    if (text::valid_utf8(value) == value) {
      // Claude Code would resolve a relative folder against a working
      // folder this program cannot know.
      if (value.front() != '/') return R(std::unexpect, "CLAUDE_CONFIG_DIR is not an absolute folder.");
      return R(std::filesystem::path(value) / "settings.json");
    }
  }
  const auto home = profile::home_folder();
  if (!home) return R(std::unexpect, "The home directory is not set.");
  return R(*home / ".claude" / "settings.json");
}

}  // namespace tamboa::install
