/*
 * Builds two lists about the agents, a catalogue of what can be connected and an overview of how
 * each agent stands, and writes both as JSON. The two blocking functions run a fresh detection on
 * each call and match its results to their rows by id. The catalogue takes its rows from the fixed
 * table here and the overview from agent_rows(), so the two need not hold the same agents. The
 * JSON functions only format the rows they are given.
 */
#include "desktop/native/connect/catalogue.hpp"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "adapters/installers/agent_names.hpp"
#include "bridge/config/agent_modes.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"

namespace tamboa::connect {
namespace {

// `detection` is the id to look up in the detection results and can differ from `id`: the vscode
// row looks for copilot.
struct CatalogRow {
  std::string_view id;
  std::string_view name;
  std::string_view detection;
  std::string_view kind;
};

constexpr std::array<CatalogRow, 23> catalog_rows{{
    {"claude", "Claude Code", "claude", "claude"},
    {"codex", "Codex", "codex", "user"},
    {"cursor", "Cursor", "cursor", "user"},
    {"grok", "Grok CLI", "grok", "user"},
    {"gemini", "Gemini CLI", "gemini", "user"},
    {"copilot", "Copilot CLI", "copilot", "user"},
    {"windsurf", "Windsurf", "windsurf", "user"},
    {"vscode", "VS Code Copilot", "copilot", "user"},
    {"antigravity", "Antigravity", "antigravity", "user"},
    {"cline", "Cline", "cline", "user"},
    {"opencode", "OpenCode", "opencode", "user"},
    {"kilo", "Kilo Code", "kilo", "user"},
    {"factory", "Factory Droid", "factory", "user"},
    {"amp", "Amp", "amp", "user"},
    {"qwen", "Qwen Code", "qwen", "user"},
    {"qoder", "Qoder", "qoder", "user"},
    {"codebuddy", "CodeBuddy", "codebuddy", "user"},
    {"devin", "Devin CLI", "devin", "user"},
    {"kimi", "Kimi Code", "kimi", "user"},
    {"kiro", "Kiro CLI", "kiro", "user"},
    {"mistral", "Mistral Vibe", "mistral", "user"},
    {"pi", "Pi", "pi", "user"},
    {"hermes", "Hermes", "hermes", "user"},
}};

// Null both for an unknown id and for an agent listed as not present. The pointer leads into
// `found`, which must outlive it and stay unchanged.
const detect::DetectedAgent* present_agent(const std::vector<detect::DetectedAgent>& found, std::string_view id) {
  for (const auto& agent : found) {
    if (agent.id == id && agent.present) return &agent;
  }
  return nullptr;
}

const detect::AgentSurface* chosen_surface(const detect::DetectedAgent& agent, std::string_view row) {
  if (row == "vscode") {
    // This row shares its detection id with the Copilot CLI, so only an extension surface counts.
    // There is no fallback: a machine with just the CLI must not show as having the VS Code
    // extension.
    for (const auto& s : agent.surfaces) {
      if (s.present && s.name.find("extension") != std::string::npos) return &s;
    }
    return nullptr;
  }
  // Other rows prefer the surface named exactly "CLI", wherever it stands in the list; failing
  // that, the first present one is taken.
  for (const auto& s : agent.surfaces) {
    if (s.present && s.name == "CLI") return &s;
  }
  for (const auto& s : agent.surfaces) {
    if (s.present) return &s;
  }
  return nullptr;
}

std::string note_of(std::string_view id) {
  if (id == "codex") return i18n::tr("connect.codex");
  if (id == "cursor") return i18n::tr("connect.cursor");
  if (id == "vscode") return i18n::tr("connect.vscode");
  return {};
}

// Reads the agent names from the JSON form of the modes, so they are the words that form uses. A
// missing folder or an unexpected shape gives an empty list, and the overview then shows auto-run
// off for every agent.
std::vector<std::string> auto_run_list() {
  std::vector<std::string> out;
  const auto folder = diag::config_dir();
  if (!folder) return out;
  const auto parsed = json_text::parse(command::agent_modes_json(config::load_agent_modes(*folder)));
  if (!parsed || !parsed->is_object()) return out;
  const auto it = parsed->find("autoRun");
  if (it == parsed->end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

std::vector<ConnectCatalogEntry> connect_catalog_blocking(const detect::DetectOptions& options) {
  const auto found = detect::detect_agents(options);
  std::vector<ConnectCatalogEntry> out;
  for (const auto& row : catalog_rows) {
    ConnectCatalogEntry entry{std::string(row.id), std::string(row.name), {}, note_of(row.id), std::string(row.kind)};
    const auto* agent = present_agent(found, row.detection);
    const auto* surface = agent ? chosen_surface(*agent, row.id) : nullptr;
    // Each table row yields an entry. Without a detected agent or a fitting surface, the support
    // text is the "detect.later" one.
    entry.support = surface ? surface->support : i18n::tr("detect.later");
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<AgentOverview> agents_overview_blocking(const detect::DetectOptions& options) {
  // Read once, ahead of the loop, so all rows are compared with the same list.
  const auto auto_run = auto_run_list();
  const auto found = detect::detect_agents(options);
  std::vector<AgentOverview> out;
  for (const auto& row : agent_rows()) {
    const auto flags = detect::hook_states(row.id, options);
    AgentOverview o;
    o.id = std::string(row.id);
    o.name = std::string(row.display_name);
    o.present = present_agent(found, row.id) != nullptr;
    o.connected = flags.connected;
    o.stale = flags.stale;
    o.needsTrust = flags.needsTrust;
    o.needsRestart = flags.needsRestart;
    o.needsEnable = flags.needsEnable;
    // Both sides are lowered, so "Cursor" in the list matches the id "cursor"; one match is
    // enough.
    for (const auto& a : auto_run) o.autoRunOn = o.autoRunOn || text::ascii_lower(a) == text::ascii_lower(row.id);
    // Can be true for codex alone, and only while its hook is connected and no trust step is
    // pending.
    o.trusted = row.id == "codex" && flags.connected && !flags.needsTrust;
    out.push_back(std::move(o));
  }
  return out;
}

std::string catalog_json(const std::vector<ConnectCatalogEntry>& entries) {
  json_text::ArrayWriter list;
  for (const auto& e : entries) {
    list.raw(json_text::ObjectWriter()
                 .str("id", e.id)
                 .str("name", e.name)
                 .str("support", e.support)
                 .str("note", e.note)
                 .str("kind", e.kind)
                 .finish());
  }
  return list.finish();
}

std::string overview_json(const std::vector<AgentOverview>& rows) {
  json_text::ArrayWriter list;
  for (const auto& o : rows) {
    // `testedWith` is always null and `surfaces` always an empty array, whatever the row holds.
    // raw() takes finished JSON text, which is why the row itself goes into the list that way.
    list.raw(json_text::ObjectWriter()
                 .str("id", o.id)
                 .str("name", o.name)
                 .boolean("present", o.present)
                 .boolean("connected", o.connected)
                 .boolean("autoRunOn", o.autoRunOn)
                 .null("testedWith")
                 .boolean("stale", o.stale)
                 .boolean("needsTrust", o.needsTrust)
                 .boolean("needsRestart", o.needsRestart)
                 .boolean("needsEnable", o.needsEnable)
                 .raw("surfaces", "[]")
                 .boolean("trusted", o.trusted)
                 .finish());
  }
  return list.finish();
}

}  // namespace tamboa::connect
