/*
 * Decides whether a tool call may run without asking, from a policy value and from a file of
 * stored rules. Settings are first turned into a policy with a default mode, per-agent modes and
 * guard switches. A permission check classifies the call, finds the agent's mode and lets an
 * enabled guard overrule it. Stored rules are a separate path that uses neither the policy nor the
 * guards: the file is parsed afresh, then searched for folder rules and after that for command
 * rules.
 */
#include "bridge/server/approval_policy.hpp"

#include <nlohmann/json.hpp>

#include "adapters/command/tool_kind.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"
#include "bridge/server/request_gate.hpp"
#include "platform/digest.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::server {
namespace {

PolicyMode from_vocabulary(std::optional<ApprovalMode> mode) {
  if (!mode) return PolicyMode::unset;
  switch (*mode) {
    case ApprovalMode::ask: return PolicyMode::ask;
    case ApprovalMode::smart: return PolicyMode::smart;
    case ApprovalMode::full: return PolicyMode::full;
  }
  return PolicyMode::unset;
}

struct SlotName {
  std::string_view id;
  std::size_t slot;
};
// Ids are in lower case because the lookup lowers the agent's name first. Several ids may share a
// slot, and the slot numbers index ApprovalPolicy::slots, so they must stay below slot_count.
constexpr SlotName slot_names[] = {
    {"claude", 0}, {"claude-code", 0}, {"codex", 1},   {"cursor", 2},         {"gemini", 3},
    {"gemini-cli", 3}, {"copilot", 4}, {"copilot-cli", 4}, {"github-copilot", 4},
};

// An agent that has a mode key is settled by the map alone: a missing or unset entry goes to the
// default mode, without a look at the slots. The slots serve only names without such a key, and a
// name found in neither place gets the default too.
PolicyMode mode_of_agent(const ApprovalPolicy& policy, std::string_view agent) {
  if (const auto key = command::agent_mode_key(agent)) {
    const auto it = policy.agent_modes.find(std::string(*key));
    return it == policy.agent_modes.end() || it->second == PolicyMode::unset ? policy.default_mode : it->second;
  }
  const std::string id = text::ascii_lower(text::trim(agent));
  for (const auto& name : slot_names) {
    if (name.id == id) {
      const PolicyMode m = policy.slots[name.slot];
      return m == PolicyMode::unset ? policy.default_mode : m;
    }
  }
  return policy.default_mode;
}

struct AlwaysRow {
  std::string agent;
  std::string pattern;
  std::string project;
  std::optional<std::string> command_sha256;
};

constexpr std::string_view digest_key = "commandSha256";

// All or nothing: a single malformed row discards the whole list, so a damaged file grants
// nothing. An empty array is valid and gives an empty list.
std::optional<std::vector<AlwaysRow>> read_rows(const std::string& config_dir) {
  if (config_dir.empty()) return std::nullopt;
  const auto read = platform::read_regular_file(config_dir + "/always-allowed.json", {.limit = 16u << 20});
  if (read.error != 0) return std::nullopt;
  const auto json = json_text::parse(read.bytes);
  if (!json || !json->is_array()) return std::nullopt;
  std::vector<AlwaysRow> rows;
  for (const auto& row : *json) {
    AlwaysRow r;
    if (row.is_object()) {
      const auto agent = row.find("agent");
      const auto pattern = row.find("pattern");
      if (agent == row.end() || pattern == row.end() || !agent->is_string() || !pattern->is_string()) {
        return std::nullopt;
      }
      r.agent = agent->get<std::string>();
      r.pattern = pattern->get<std::string>();
      if (const auto project = row.find("project"); project != row.end()) {
        if (!project->is_string()) return std::nullopt;
        r.project = project->get<std::string>();
      }
      if (const auto digest = row.find(digest_key); digest != row.end()) {
        if (!digest->is_string()) return std::nullopt;
        r.command_sha256 = digest->get<std::string>();
      }
    } else if (row.is_array() && (row.size() == 2 || row.size() == 3)) {
      for (const auto& part : row) {
        if (!part.is_string()) return std::nullopt;
      }
      r.agent = row[0].get<std::string>();
      r.pattern = row[1].get<std::string>();
      if (row.size() == 3) r.project = row[2].get<std::string>();
    } else {
      return std::nullopt;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

bool same_agent(std::string_view a, std::string_view b) { return text::ascii_lower(a) == text::ascii_lower(b); }

}  // namespace

ApprovalPolicy policy_from_settings(const ApprovalSettings& settings) {
  ApprovalPolicy policy;
  const auto mode = command::approval_mode(settings.mode);
  // A mode word that is not recognised becomes ask, which keeps the default mode from ever being
  // unset; mode_of_agent returns it without a further fallback.
  policy.default_mode = mode ? from_vocabulary(mode) : PolicyMode::ask;
  // A list shorter than the guards leaves the rest at their defaults, and surplus entries are
  // ignored. With two entries given, the third guard stays on and the fourth and fifth stay off.
  for (std::size_t i = 0; i < command::guard_count && i < settings.safety.size(); ++i) {
    policy.guards[i] = settings.safety[i];
  }
  for (std::size_t i = 0; i < slot_count && i < settings.agent_modes.size(); ++i) {
    policy.slots[i] = from_vocabulary(command::approval_mode_or_default(settings.agent_modes[i]));
  }
  // std::map walks its keys in ascending byte order, so of two keys with the
  // same agent mode key the later one wins.
  for (const auto& [name, word] : settings.agent_mode_map) {
    const auto key = command::agent_mode_key(name);
    if (!key) continue;
    policy.agent_modes[std::string(*key)] = from_vocabulary(command::approval_mode_or_default(word));
  }
  return policy;
}

// Classifies the call and asks for the guard label just as approval_allows does, so for the same
// arguments both see the same guard.
bool guard_hit(const ApprovalPolicy& policy, std::string_view tool_name, std::string_view target,
               std::optional<std::string_view> project) {
  const auto call = command::tool_kind(tool_name, target, project);
  return command::guard_label(target, call.kind, call.stays_inside, policy.guards).has_value();
}

bool approval_allows(const ApprovalPolicy& policy, std::string_view agent, std::string_view tool_name,
                     std::string_view target, std::optional<std::string_view> project) {
  const auto call = command::tool_kind(tool_name, target, project);
  const PolicyMode mode = mode_of_agent(policy, agent);
  // Tested before the mode, so a guard hit refuses the call even in full mode.
  if (command::guard_label(target, call.kind, call.stays_inside, policy.guards)) return false;
  switch (mode) {
    case PolicyMode::smart:
      // Both conditions must hold: a read that does not stay inside is refused just like a command
      // that does.
      return (call.kind == ToolKind::read_only || call.kind == ToolKind::edit) && call.stays_inside;
    // Questions and plans still go to the user in full mode, since they are there to get an
    // answer.
    case PolicyMode::full: return call.kind != ToolKind::question && call.kind != ToolKind::plan;
    case PolicyMode::ask:
    case PolicyMode::unset: return false;
  }
  return false;
}

std::string command_rule_digest(std::string_view whole_text) {
  return digest::sha256_hex(whole_text).value_or("");
}

// Folder rules are searched first and ignore the request's text: a "*" row covers any call by its
// agent within the row's project. A "*" row without a project matches nothing, as the first pass
// demands a project and the second skips the pattern. A blank agent id has no rules.
std::optional<std::string_view> always_rule_match(const std::string& config_dir, std::string_view agent_id,
                                                  std::string_view whole_text, std::string_view project) {
  const std::string_view agent = text::trim(agent_id);
  if (agent.empty()) return std::nullopt;
  const auto rows = read_rows(config_dir);
  if (!rows) return std::nullopt;
  for (const auto& row : *rows) {
    if (row.pattern == "*" && !row.project.empty() && same_agent(row.agent, agent) &&
        path_within(row.project, project)) {
      return "always-rule-folder";
    }
  }
  const std::string key = text::rule_text(whole_text);
  if (key.empty() || key == "*") return std::nullopt;
  // An older row stores only the first 80 characters: it holds only for a
  // text it stores whole, or it would allow anything that starts the same.
  const bool fits_pattern = text::char_count(key) <= text::rule_key_chars && key.size() <= text::rule_key_bytes;
  const std::string digest = command_rule_digest(whole_text);
  const std::string folder = normalize_separators(project);
  for (const auto& row : *rows) {
    if (row.pattern == "*" || !same_agent(row.agent, agent)) continue;
    // The presence of a digest picks the test, and a digest row that fails is not retried by its
    // pattern. Its folder must equal the request's after separators are normalized, so a rule for
    // /a/b does not hold in /a/b/c. The check for an empty digest keeps a failed hash from
    // equalling an empty string stored in a row.
    const bool covers = row.command_sha256
                            ? !digest.empty() && *row.command_sha256 == digest &&
                                  normalize_separators(row.project) == folder
                            : fits_pattern && row.pattern == key;
    if (covers) return "always-rule";
  }
  return std::nullopt;
}

}  // namespace tamboa::server
