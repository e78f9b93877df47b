/*
 * Finds out which agents are on this machine and what state their hooks are in. detect_agents
 * collects the evidence once into a Gathered record and then matches every table row against it,
 * so folders and package listings are not read again for each agent. hook_states works apart from
 * that: it reads one agent's configuration, compares it with the hook command expected now, and
 * adds the trust, restart and enable flags when the agent is connected. note_second_connect joins
 * the two. No result is kept between calls.
 */
#include "desktop/native/connect/detect.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <system_error>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/capabilities/capability.hpp"
#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_status.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/grok_compat.hpp"
#include "adapters/installers/hook_contract.hpp"
#include "adapters/installers/hook_health.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "platform/child_process.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"

namespace tamboa::detect {
namespace {

namespace fs = std::filesystem;
using Names = std::span<const std::string_view>;

// The search words of one agent. Commands are looked up on the path, among the npm shims and in
// the installed names that contain " cli"; the two home lists are folders below the home folder;
// extensions are parts of extension folder names, and installs are application names. An empty
// list switches that kind of evidence off. The spans own nothing: they point at the constants
// below, which live as long as the program.
struct Row {
  std::string_view id;
  Names commands;
  Names cli_homes;
  Names app_homes;
  Names extensions;
  Names installs;
};

template <std::size_t N>
using L = std::array<std::string_view, N>;

// The lists of each row, kept apart so the table below stays one line a row.
constexpr L<1> c_claude{"claude"}, h_claude{".claude"};
constexpr L<2> e_claude{"anthropic.claude-code", "claude-code"}, i_claude{"anthropicclaude", "claude"};
constexpr L<1> c_codex{"codex"}, h_codex{".codex"}, i_codex{"codex"};
constexpr L<2> e_codex{"openai.chatgpt", "codex"};
constexpr L<1> c_gemini{"gemini"}, h_gemini{".gemini"}, e_gemini{"google.gemini"}, i_gemini{"gemini"};
constexpr L<1> c_grok{"grok"}, h_grok{".grok"}, e_grok{"grok"}, i_grok{"grok"};
constexpr L<1> c_copilot{"copilot"}, h_copilot{".copilot"}, e_copilot{"github.copilot"}, i_copilot{"github copilot"};
constexpr L<1> c_cursor{"cursor"}, a_cursor{".cursor"}, i_cursor{"cursor"};
constexpr L<1> c_windsurf{"windsurf"}, e_windsurf{"codeium.codeium"}, i_windsurf{"windsurf"};
constexpr L<2> a_windsurf{".windsurf", ".codeium"};
constexpr L<1> c_antigravity{"antigravity"}, a_antigravity{".antigravity"}, e_antigravity{"antigravity"},
    i_antigravity{"antigravity"};
constexpr L<1> c_cline{"cline"};
constexpr L<3> e_cline{"saoudrizwan.claude-dev", "cline.cline", "cline"};
constexpr L<1> c_kilo{"kilo"}, h_kilo{".kilocode"};
constexpr L<3> e_kilo{"kilocode.kilo-code", "kilo-code", "kilocode"};
constexpr L<1> c_opencode{"opencode"}, i_opencode{"opencode"};
constexpr L<2> h_opencode{".opencode", ".config/opencode"};
constexpr L<2> c_augment{"auggie", "augment"}, e_augment{"augment.vscode-augment", "augmentcode.augment"};
constexpr L<1> h_augment{".augment"};
constexpr L<1> c_amp{"amp"}, h_amp{".config/amp"};
constexpr L<1> c_factory{"droid"}, h_factory{".factory"};
constexpr L<1> c_kiro{"kiro"}, h_kiro{".kiro"};
constexpr L<1> c_trae{"trae"}, h_trae{".trae-cn"};
constexpr L<1> c_qwen{"qwen"}, h_qwen{".qwen"};
constexpr L<1> c_junie{"junie"}, h_junie{".junie"};
constexpr L<1> c_goose{"goose"};
constexpr L<1> c_crush{"crush"}, h_crush{".config/crush"};
constexpr L<1> c_kimi{"kimi"}, h_kimi{".kimi-code"};
constexpr L<2> c_devin{"devin", "devin-desktop"};
constexpr L<1> h_devin{".config/devin"}, i_devin{"devin"};
constexpr L<1> c_qoder{"qoder"}, h_qoder{".qoder"};
constexpr L<1> c_codebuddy{"codebuddy"}, h_codebuddy{".codebuddy"};
constexpr L<1> c_mistral{"vibe"}, h_mistral{".vibe"};
constexpr L<1> c_pi{"pi"}, h_pi{".pi"};
constexpr L<1> c_hermes{"hermes"}, h_hermes{".hermes"};

// Results come out in this order. The size is written out, so an added row needs a higher number
// to build, while a number that is too high would leave rows with an empty id at the end.
const std::array<Row, 27> rows{{
    {"claude", c_claude, h_claude, {}, e_claude, i_claude},
    {"codex", c_codex, h_codex, {}, e_codex, i_codex},
    {"gemini", c_gemini, h_gemini, {}, e_gemini, i_gemini},
    {"grok", c_grok, h_grok, {}, e_grok, i_grok},
    {"copilot", c_copilot, h_copilot, {}, e_copilot, i_copilot},
    {"cursor", c_cursor, {}, a_cursor, {}, i_cursor},
    {"windsurf", c_windsurf, {}, a_windsurf, e_windsurf, i_windsurf},
    {"antigravity", c_antigravity, {}, a_antigravity, e_antigravity, i_antigravity},
    {"cline", c_cline, {}, {}, e_cline, {}},
    {"kilo", c_kilo, h_kilo, {}, e_kilo, {}},
    {"opencode", c_opencode, h_opencode, {}, {}, i_opencode},
    {"augment", c_augment, h_augment, {}, e_augment, {}},
    {"amp", c_amp, h_amp, {}, {}, {}},
    {"factory", c_factory, h_factory, {}, {}, {}},
    {"kiro", c_kiro, h_kiro, {}, {}, {}},
    {"trae", c_trae, h_trae, {}, {}, {}},
    {"qwen", c_qwen, h_qwen, {}, {}, {}},
    {"junie", c_junie, h_junie, {}, {}, {}},
    {"goose", c_goose, {}, {}, {}, {}},
    {"crush", c_crush, h_crush, {}, {}, {}},
    {"kimi", c_kimi, h_kimi, {}, {}, {}},
    {"devin", c_devin, h_devin, {}, {}, i_devin},
    {"qoder", c_qoder, h_qoder, {}, {}, {}},
    {"codebuddy", c_codebuddy, h_codebuddy, {}, {}, {}},
    {"mistral", c_mistral, h_mistral, {}, {}, {}},
    {"pi", c_pi, h_pi, {}, {}, {}},
    {"hermes", c_hermes, h_hermes, {}, {}, {}},
}};

// Each name here is also a command of some row; detect_row compares the shims with the row's
// commands, so a name without such a row would have no effect.
constexpr std::array<std::string_view, 6> shim_names{"claude", "codex", "gemini", "grok", "copilot", "opencode"};

struct Editor {
  std::string_view label;
  std::string_view folder;  // below the home folder
};
// The main folder of each editor first, then the folders its other builds
// and remote servers keep on Linux.
constexpr std::array<Editor, 7> editors{{
    {"VS Code", ".vscode/extensions"},
    {"VS Code", ".vscode-insiders/extensions"},
    {"VS Code", ".vscode-oss/extensions"},
    {"VS Code", ".vscode-server/extensions"},
    {"Cursor", ".cursor/extensions"},
    {"Cursor", ".cursor-server/extensions"},
    {"Windsurf", ".windsurf/extensions"},
}};
// One entry per label, although several folders share one. detect_row walks these labels, so an
// extension found in both .vscode and .vscode-server gives a single "VS Code extension" surface. A
// new label in the table above has to be added here too, or its extensions are never matched.
constexpr std::array<std::string_view, 3> editor_labels{"VS Code", "Cursor", "Windsurf"};

struct Extension {
  std::string_view editor;
  std::string name;  // lower case
};

// An unset variable gives no value and one set to nothing gives an empty string. The callers that
// need an absolute path test for both.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// USERPROFILE wins over HOME when both are set. With neither, the lookups run relative to the
// current folder.
fs::path home_folder() {
  if (auto v = env("USERPROFILE")) return *v;
  if (auto v = env("HOME")) return *v;
  return ".";
}

// Plain ASCII ranges, independent of the locale: a byte of a longer UTF-8 character is neither
// letter nor digit here and so counts as a word boundary.
bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An occurrence with no ASCII letter or digit right before or after it.
bool has_whole_word(std::string_view text, std::string_view word) {
  // find reports an empty word as a hit, so it is turned away before the search.
  if (word.empty()) return false;
  // After a hit inside a longer word the search goes on one character later. For "pi" in "api pi"
  // the hit at 1 fails because of the "a" before it, and the hit at 4 passes.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !alnum(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool ends = end == text.size() || !alnum(text[end]);
    if (starts && ends) return true;
  }
  return false;
}

// Entry names in listing order; nothing for a folder that cannot be listed.
std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code form keeps a missing folder from throwing. If the listing breaks off midway,
  // the names read so far are kept.
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename().string());
  return names;
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// npm's global bin folder: the prefix npm is told by its variable or the
// user's .npmrc, else npm's own default on Linux.
fs::path npm_bin_folder(const fs::path& home) {
  for (const char* name : {"NPM_CONFIG_PREFIX", "npm_config_prefix"}) {
    // An empty or relative prefix is passed over, and the search goes on to the next variable and
    // then to the .npmrc file.
    if (auto v = env(name); v && !v->empty() && v->front() == '/') return fs::path(*v) / "bin";
  }
  // With no such file the stream fails at once, the loop does not run and the default below is
  // returned.
  std::ifstream rc(home / ".npmrc");
  for (std::string line; std::getline(rc, line);) {
    const std::string_view trimmed = text::trim(line);
    if (!trimmed.starts_with("prefix")) continue;
    const auto eq = trimmed.find('=');
    // The 6 is the length of "prefix". Just blanks may stand between it and the equals sign, so
    // "prefix = /opt/n" is taken and "prefix-x=/opt/n" is not. The equals sign cannot come before
    // position 6, so the subtraction does not wrap.
    if (eq == std::string_view::npos || text::trim(trimmed.substr(6, eq - 6)) != "") continue;
    std::string value(text::trim(trimmed.substr(eq + 1)));
    // The "~/" is cut off with its slash, because joining a path that starts with a slash would
    // replace the home folder. With home /home/u, "~/.npm" becomes /home/u/.npm, and the result is
    // /home/u/.npm/bin.
    if (value.starts_with("~/")) value = (home / value.substr(2)).string();
    if (!value.empty() && value.front() == '/') return fs::path(value) / "bin";
  }
  return "/usr/local/bin";
}

// Looks at the entry itself and does not follow a link, so a shim counts even when the file it
// points to is gone.
bool shim_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The first and second word of every output line after the first.
void add_listed_names(const platform::RunResult& run, std::vector<std::string>& names) {
  // A listing that did not start, ran out of time or ended with an error adds no names, not even
  // from the output it did print.
  if (!run.started || run.timed_out || run.exit_code != 0) return;
  const std::string out = text::valid_utf8(run.out);
  std::size_t start = 0;
  bool first = true;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string_view line(out.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    if (first) {
      first = false;
      continue;
    }
    const auto words = profile::split_words(line);
    // Lower case because detect_row compares these names with the lower-case words of the table.
    for (std::size_t i = 0; i < words.size() && i < 2; ++i) names.push_back(text::ascii_lower(words[i]));
  }
}

// A program that is not installed adds nothing and starts no child. The child is started by the
// path just found and runs under the limit from the options, so detection does not wait on it
// without end.
void add_program_listing(std::string_view program, std::vector<std::string> args, const DetectOptions& options,
                         std::vector<std::string>& names) {
  const auto path = platform::find_program(program);
  if (!path) return;
  platform::ChildSpec spec;
  spec.argv.push_back(*path);
  for (auto& a : args) spec.argv.push_back(std::move(a));
  add_listed_names(platform::run_to_end(spec, options.child_limit), names);
}

// The folders installed applications leave their .desktop files in.
std::vector<fs::path> application_folders(const fs::path& home) {
  std::vector<fs::path> folders;
  fs::path data_home = home / ".local/share";
  // A relative or empty value is ignored, and the folder below home stays in use.
  if (auto v = env("XDG_DATA_HOME"); v && !v->empty() && v->front() == '/') data_home = *v;
  folders.push_back(data_home / "applications");
  folders.push_back(data_home / "flatpak/exports/share/applications");
  std::string dirs = env("XDG_DATA_DIRS").value_or("");
  // An empty variable is treated like an unset one and gets the two usual system folders.
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  std::size_t start = 0;
  // Walks the pieces between the colons. For "/a:/b" they start at 0 and 3; the second runs to the
  // end at 5, start becomes 6 and the loop stops. Empty or relative pieces are dropped.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') folders.push_back(fs::path(dir) / "applications");
    start = end + 1;
  }
  return folders;
}

std::vector<std::string> installed_names(const fs::path& home, const DetectOptions& options) {
  std::vector<std::string> names;
  // The Windows program folders and uninstall entries have no Linux form.
  for (const fs::path& folder : {fs::path("/Applications"), home / "Applications"}) {
    for (auto& name : entry_names(folder)) names.push_back(text::ascii_lower(name));
  }
  for (const fs::path& folder : application_folders(home)) {
    for (auto name : entry_names(folder)) {
      // The 8 is the length of ".desktop", so "org.foo.desktop" becomes "org.foo". The ending is
      // tested before the name is lower-cased and so has to be in lower case itself.
      if (name.ends_with(".desktop")) name.resize(name.size() - 8);
      names.push_back(text::ascii_lower(name));
    }
  }
  add_program_listing("snap", {"list"}, options, names);
  add_program_listing("flatpak", {"list", "--app"}, options, names);
  return names;
}

// All evidence from one pass over the machine. The path, shim and home lists hold words copied
// from the table, so has can compare them for equality. The extension and installed lists hold
// names found on the machine, in lower case, and are searched for parts or whole words.
struct Gathered {
  std::vector<std::string> on_path;
  std::vector<std::string> shims;
  std::vector<std::string> homes_found;
  std::vector<Extension> extensions;
  std::vector<std::string> installed;

  bool has(const std::vector<std::string>& list, std::string_view name) const {
    for (const auto& n : list) {
      if (n == name) return true;
    }
    return false;
  }
};

Gathered gather(const DetectOptions& options) {
  Gathered g;
  const fs::path home = home_folder();
  const std::string path_value = env("PATH").value_or("");
  for (const auto& row : rows) {
    for (const auto name : row.commands) {
      if (platform::find_in_path(path_value, name)) g.on_path.emplace_back(name);
    }
  }
  const fs::path npm_bin = npm_bin_folder(home);
  for (const auto name : shim_names) {
    if (shim_exists(npm_bin / name)) g.shims.emplace_back(name);
  }
  for (const auto& row : rows) {
    for (const Names list : {row.cli_homes, row.app_homes}) {
      for (const auto rel : list) {
        const fs::path folder = home / rel;
        // A folder alone is no evidence: walk_dir must also find a file in it, so an empty folder,
        // or one that holds nothing but "skills", does not count. The table's relative name is
        // stored, as detect_row looks for exactly that.
        if (is_folder(folder) && walk_dir(folder, 0)) g.homes_found.emplace_back(rel);
      }
    }
  }
  for (const auto& editor : editors) {
    for (auto& name : entry_names(home / editor.folder)) g.extensions.push_back({editor.label, text::ascii_lower(name)});
  }
  g.installed = installed_names(home, options);
  return g;
}

// Built just for surfaces that were found, hence the fixed true. The support tier is looked up by
// kind, which can differ from the shown name: "VS Code extension" uses the kind "extension".
AgentSurface surface(std::string name, std::string evidence, std::string_view agent, std::string_view kind) {
  return {std::move(name), true, std::move(evidence), std::string(capabilities::support_tier(agent, kind))};
}

// Matches one row against the evidence and adds surfaces in a fixed order: the command line, then
// one per editor, then at most one desktop app. It reads nothing from the disk itself.
DetectedAgent detect_row(const Row& row, const Gathered& g) {
  DetectedAgent agent{std::string(row.id), false, {}};
  std::vector<std::string> words;
  auto any_command = [&](const std::vector<std::string>& list) {
    for (const auto name : row.commands) {
      if (g.has(list, name)) return true;
    }
    return false;
  };
  if (any_command(g.on_path)) words.emplace_back("PATH");
  if (any_command(g.shims)) words.emplace_back("npm shim");
  bool cli_home = false;
  for (const auto rel : row.cli_homes) cli_home = cli_home || g.has(g.homes_found, rel);
  if (cli_home) words.emplace_back("config folder");
  bool uninstall = false;
  for (const auto& installed : g.installed) {
    // " cli" divides the installed names. "gemini cli" is evidence for the command line tool
    // because it holds the whole word "gemini", while a plain "gemini" is left to the desktop
    // check below.
    if (installed.find(" cli") == std::string::npos) continue;
    for (const auto name : row.commands) uninstall = uninstall || has_whole_word(installed, name);
  }
  if (uninstall) words.emplace_back("uninstall entry");
  if (!words.empty()) {
    std::string evidence;
    // The separator goes before every word but the first, so a command found on the path and as a
    // shim reads "PATH, npm shim".
    for (const auto& w : words) evidence += (evidence.empty() ? "" : ", ") + w;
    agent.surfaces.push_back(surface("CLI", std::move(evidence), row.id, "CLI"));
  }

  if (!row.extensions.empty()) {
    for (const auto label : editor_labels) {
      for (const auto& ext : g.extensions) {
        if (ext.editor != label) continue;
        bool match = false;
        // A part of the name is enough, because extension folders usually carry a version:
        // "github.copilot-1.2.3" matches "github.copilot". The table word is lower-cased to agree
        // with the gathered names.
        for (const auto id : row.extensions) match = match || ext.name.find(text::ascii_lower(id)) != std::string::npos;
        if (match) {
          agent.surfaces.push_back(surface(std::string(label) + " extension", "extension", row.id, "extension"));
          // One match is enough for an editor; without this break every further matching folder
          // would add the same surface again.
          break;
        }
      }
    }
  }

  if (!row.app_homes.empty() || !row.installs.empty()) {
    bool installed = false;
    for (const auto& name : g.installed) {
      if (name.find(" cli") != std::string::npos) continue;
      // "claude code" holds the whole word "claude" and would otherwise pass for the desktop app.
      if (row.id == "claude" && name.find("claude code") != std::string::npos) continue;
      for (const auto install : row.installs) installed = installed || name == install || has_whole_word(name, install);
      if (installed) break;
    }
    bool app_home = false;
    for (const auto rel : row.app_homes) app_home = app_home || g.has(g.homes_found, rel);
    // An installed name is the stronger evidence and is reported alone. The app's home folder
    // counts when no such name was found, so there is never more than one desktop surface.
    if (installed) {
      agent.surfaces.push_back(surface("Desktop app", "install folder or uninstall entry", row.id, "desktop"));
    } else if (app_home) {
      agent.surfaces.push_back(surface("Desktop app", "config folder", row.id, "desktop"));
    }
  }
  agent.present = !agent.surfaces.empty();
  return agent;
}

// UTF-8 text of a file; what cannot be read, or is not UTF-8, is empty.
std::string read_or_empty(const fs::path& path) {
  auto read = profile::read_text(path);
  return read ? *read : std::string();
}

// Asks about the entry itself, not its target; an error gives false, so the entry is then treated
// as a file or folder.
bool is_lnk(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_symlink(ec);
}

}  // namespace

// Tells whether a folder holds at least one file, stopping at the first. Links and anything named
// "skills", in any letter case, are passed over. With the start at depth 0, files up to four
// folders further down are seen and deeper ones are not. A folder that cannot be listed counts as
// having none.
bool walk_dir(const fs::path& folder, int depth) {
  if (depth > 4) return false;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    if (text::ascii_lower(entry.path().filename().string()) == "skills") continue;
    // Must come before the folder test, which follows links: a link to a folder would otherwise be
    // walked, and a link to a file would count as a file.
    if (is_lnk(entry)) continue;
    // A separate code, because ec steers the loop: an entry whose type cannot be read must not end
    // the listing. Such an entry counts as a file.
    std::error_code type_error;
    if (entry.is_directory(type_error)) {
      if (walk_dir(entry.path(), depth + 1)) return true;
      continue;
    }
    return true;
  }
  return false;
}

// Returns one entry for every row, found or not; callers have to look at present.
std::vector<DetectedAgent> detect_agents(const DetectOptions& options) {
  const Gathered g = gather(options);
  std::vector<DetectedAgent> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(detect_row(row, g));
  return out;
}

// Judges one agent's configuration as it is on disk now. No path through this function sets both
// connected and stale: connected needs the expected command and all its events, stale marks
// entries that fall short of that. An unknown agent or one without a configuration path returns
// the defaults, and the last three flags are filled in for connected agents alone.
AgentHookState hook_states(std::string_view agent, const DetectOptions& options) {
  AgentHookState state;
  const AgentKind kind = agent_kind::parse(agent);
  if (kind == AgentKind::other) return state;
  const auto path = profile::config_path(kind);
  if (!path) return state;
  const auto command = hookbin::hook_command(kind, options.hook_program);
  const std::string expected = command ? *command : std::string();
  const std::string text = read_or_empty(*path);
  const std::string_view word = profile::agent_word(kind);

  bool found = contract::find_hook_command(text, word, expected);
  // The looser match is tried after the exact one has failed: a text without the expected command
  // that still matches the agent's word is marked stale rather than plainly not connected.
  if (!found && contract::command_matches(text, word)) state.stale = true;
  if (kind == AgentKind::grok) {
    // Grok's hooks can sit in two places, and this names the one that config_path did not choose:
    // for .grok/hooks/tam-boa.json it is .grok/config.toml, and the other way round.
    const fs::path other = path->filename() == "tam-boa.json" ? path->parent_path().parent_path() / "config.toml"
                                                              : path->parent_path() / "hooks" / "tam-boa.json";
    const std::string other_text = read_or_empty(other);
    // Own entries in the second place overrule a good match in the first. Clearing found keeps the
    // check below from setting connected.
    if (hook_match::is_own_hook_command(other_text) || other_text.find("# tam-boa-begin") != std::string::npos) {
      state.stale = true;
      found = false;
    }
  }
  if (found) {
    std::vector<std::string> further;
    // For cline the script files are read as well, and their texts go into the event check
    // together with the main file.
    if (kind == AgentKind::cline) {
      for (const auto& script : profile::cline_script_files(*path)) further.push_back(read_or_empty(script));
    }
    state.connected = profile::hook_events_present(kind, text, further);
    // The command is there but not all of its events are, so the entries are reported as out of
    // date.
    if (!state.connected) state.stale = true;
  }
  if (!state.connected) return state;

  const auto folder = diag::config_dir();
  // Without a configuration folder the status is an empty object: trust stays empty, so a
  // connected codex is reported as needing trust, and needsRestart keeps its default.
  const nlohmann::json status = folder ? agent_status::read_status(*folder) : nlohmann::json::object();
  std::string trust;
  // The type is tested first because get would throw on a value that is not a string; such a value
  // is treated like a missing one.
  if (const auto it = status.find("codexTrust"); it != status.end() && it->is_string()) trust = it->get<std::string>();
  state.needsTrust = agent == "codex" && trust != "trusted";
  if (folder) {
    const auto pending = agent_status::restart_pending(*folder);
    state.needsRestart = std::find(pending.begin(), pending.end(), agent) != pending.end();
  }
  // Follows from the agent alone, with no look at the status file.
  state.needsEnable = agent == "cline";
  return state;
}

// Runs a full detection and reads the configuration of the agents found, so it blocks. The test is
// for two or more, so a call with three connected agents records the event too; whether it was
// recorded before is not asked here.
void note_second_connect(const DetectOptions& options) {
  int connected = 0;
  for (const auto& agent : detect_agents(options)) {
    // present is tested first, so the configuration of an agent that was not found is not read and
    // leftover hooks do not count.
    if (agent.present && hook_states(agent.id, options).connected) ++connected;
  }
  if (connected < 2) return;
  const auto folder = diag::config_dir();
  if (!folder) return;
  // Recorded before the sender is started, so the event is already noted when the sender begins.
  pet_events::record(*folder, "connect-second");
  pet_events::start_sender();
}

std::string detected_json(const std::vector<DetectedAgent>& agents) {
  json_text::ArrayWriter list;
  for (const auto& agent : agents) {
    json_text::ArrayWriter surfaces;
    for (const auto& s : agent.surfaces) {
      surfaces.raw(json_text::ObjectWriter()
                       .str("name", s.name)
                       .boolean("present", s.present)
                       .str("evidence", s.evidence)
                       .str("support", s.support)
                       .finish());
    }
    // The finished surfaces list is JSON text already and goes in raw; written as a string it
    // would reach the page quoted. An agent without surfaces gets an empty list, not a missing
    // member.
    list.raw(json_text::ObjectWriter()
                 .str("id", agent.id)
                 .boolean("present", agent.present)
                 .raw("surfaces", surfaces.finish())
                 .finish());
  }
  return list.finish();
}

}  // namespace tamboa::detect
