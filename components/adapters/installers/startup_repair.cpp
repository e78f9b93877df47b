/*
 * Brings the agents' hook files back in order when the program starts. The first phase repairs
 * files that already exist for a fixed set of agents, the second forces the hook back for agents
 * recorded as connected, and the third clears the list of paused hooks. They run in that order
 * because each judges the files as the one before left them. State passes between them through
 * files in the config directory, not in memory. An agent without a known file or hook command is
 * skipped or, in the paused list, kept.
 */
#include "adapters/installers/startup_repair.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <set>

#include "adapters/installers/agent_json.hpp"
#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_status.hpp"
#include "adapters/installers/backup.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/claude_settings.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/grok_compat.hpp"
#include "adapters/installers/hook_contract.hpp"
#include "adapters/installers/hook_entries.hpp"
#include "adapters/installers/hook_match.hpp"
#include "adapters/installers/hook_program.hpp"
#include "adapters/installers/offline_cue.hpp"
#include "adapters/installers/own_hook_signs.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace tamboa::install {
namespace {

namespace fs = std::filesystem;
using Document = nlohmann::ordered_json;
using K = AgentKind;

// The order here is the order of the work in the first phase and the sweep. Only these agents are
// looked at when the connected list is seeded, yet the second phase also handles other known kinds
// that the list names.
constexpr std::array<AgentKind, 11> agents = {K::claude,   K::codex,       K::cursor, K::grok,
                                              K::gemini,   K::copilot,     K::windsurf, K::antigravity,
                                              K::cline,    K::kilo,        K::opencode};

bool regular(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

void log(const StartupOptions& options, platform::LogFile file, const std::string& line) {
  if (options.place.log) options.place.log(file, line);
}

std::uint64_t now(const StartupOptions& options) {
  if (options.now_ms) return options.now_ms();
  return platform::unix_milliseconds();
}

// A caller may bring its own clock; without one the cue shares the clock of the whole process, and
// with it the limit on how often it plays.
void offline_cue(const StartupOptions& options) {
  play_offline_cue_once(now(options), options.play_offline, options.cue_clock ? *options.cue_clock : offline_cue_clock());
}

// No provider and a provider without a command look the same to callers, which then leave the
// agent alone.
std::optional<std::string> command_of(const StartupOptions& options, AgentKind kind) {
  if (!options.hook_command) return std::nullopt;
  auto command = options.hook_command(kind);
  if (!command) return std::nullopt;
  return *command;
}

bool begins_with_quote(std::string_view command) {
  const std::string_view t = text::trim(command);
  return t.starts_with('"');
}

// Codex skips the hooks it does not trust: the hashes of entries just
// written are recorded, and a file that runs our hook has its trust checked.
void keep_codex_trust(const StartupOptions& options, const fs::path& file, const std::string& command, bool repaired) {
  const fs::path& config = options.place.config_dir;
  std::optional<CodexTrustResult> result;
  if (repaired) {
    result = codex_trust(file, command, true, config, options.codex);
  } else if (hook_match::is_own_hook_command(profile::agent_file_text(file))) {
    // A file left as it was is checked only if it runs our hook; otherwise `result` stays empty
    // and the stored trust status is not touched.
    result = codex_trust(file, command, false, config, options.codex);
  }
  if (result) agent_status::set_codex_trust(config, trust_word(*result));
}

void phase_one(const StartupOptions& options) {
  const fs::path& config = options.place.config_dir;
  for (const AgentKind kind : agents) {
    if (kind == K::grok) {
      const auto command = command_of(options, kind);
      if (!command) continue;
      const auto file = profile::config_path(kind);
      if (!file) continue;
      const auto other = grok_other_location(*file);
      // Grok's hook may sit in either of two places. The second is repaired only when the first
      // has no hook of ours, so one start never repairs both.
      if (file_has_own_hook(*file)) {
        repair_agent(kind, *file, *command, false, options.place);
      } else if (other && regular(*other) && file_has_own_hook(*other)) {
        repair_agent(kind, *other, *command, false, options.place);
      }
      continue;
    }
    const auto file = profile::config_path(kind);
    if (!file) continue;
    const auto command = command_of(options, kind);
    if (!command) continue;
    if (profile::is_claude_family(kind)) {
      const std::string before = profile::agent_file_text(*file);
      // A quoted command calls for entries that keep program and arguments apart; an outdated
      // entry needs repair in either case. If neither holds, only the program name may be updated,
      // and the agent is done without a repair or a cue.
      const bool needs = (begins_with_quote(*command) && needs_argument_form(before)) || has_outdated_entry(before);
      if (!needs) {
        if (hookbin::hook_exe_for_claude(*file, *command, config)) log(options, platform::LogFile::hooks, repair_log_line(kind));
        grok_compat(before, config);
        continue;
      }
    }
    const bool repaired = repair_agent(kind, *file, *command, false, options.place);
    if (!repaired) {
      const std::string text = profile::agent_file_text(*file);
      // Carries our hook, but not the one the contract expects now: the
      // agent can no longer reach the program.
      if (text_has_own_hook(text) && !contract::find_hook_command(text, profile::agent_word(kind), *command)) {
        offline_cue(options);
      }
    }
    if (kind == K::codex) keep_codex_trust(options, *file, *command, repaired);
    // The file is read again because the repair may have changed it since `before` was taken.
    if (kind == K::claude) grok_compat(profile::agent_file_text(*file), config);
  }
}

// A text without our hook needs repair in any case. With one, the form of the command picks the
// single test that counts: argument form for a quoted command, outdated entries for a plain one.
bool claude_needs_repair(std::string_view text, std::string_view command) {
  if (!hook_match::is_own_hook_command(text)) return true;
  if (begins_with_quote(command)) return needs_argument_form(text);
  return has_outdated_entry(text);
}

void forced_repair(const StartupOptions& options, AgentKind kind, const fs::path& file, const std::string& command) {
  // Phase one has already checked the trust of a Codex file it left alone.
  if (repair_agent(kind, file, command, true, options.place) && (kind == K::codex || kind == K::codex_app)) {
    keep_codex_trust(options, file, command, true);
  }
  // Judged by the file and not by the repair's return value: an agent whose file fails the check
  // even after a forced repair is no longer kept as connected.
  if (!hook_file_ok(kind, file, command)) forget_connected_agent(options.place.config_dir, kind);
}

void phase_two(const StartupOptions& options) {
  const fs::path& config = options.place.config_dir;
  // Seeding happens only while the list file does not exist, so an existing list, even an empty
  // one, is never overruled by what the agents' files hold. If no hook is found, no list is
  // written and the next start looks again.
  if (!regular(config / connected_agents_file)) {
    std::vector<std::string> seeded;
    for (const AgentKind kind : agents) {
      const auto file = profile::config_path(kind);
      if (file && text_has_own_hook(profile::agent_file_text(*file))) seeded.emplace_back(agent_kind::canonical_id(kind));
    }
    if (!seeded.empty()) write_connected_agents(config, seeded);
  }
  for (const auto& id : read_connected_agents(config)) {
    const AgentKind kind = agent_kind::parse(id);
    if (kind == K::other) continue;
    const auto file = profile::config_path(kind);
    if (!file) continue;
    const auto command = command_of(options, kind);
    if (!command) continue;
    if (!regular(*file)) {
      forced_repair(options, kind, *file, *command);
      continue;
    }
    // Must come before the file is read, so that `text` already shows a changed program name.
    const bool renamed = hookbin::hook_exe_for_claude(*file, *command, config);
    const std::string text = profile::agent_file_text(*file);
    // Agents outside the Claude family get a forced repair on each start, so the steps below
    // concern Claude's settings format alone.
    if (!profile::is_claude_family(kind) || claude_needs_repair(text, *command)) {
      forced_repair(options, kind, *file, *command);
      continue;
    }
    if (renamed) {
      log(options, platform::LogFile::hooks, repair_log_line(kind));
      continue;
    }
    if (text::is_blank(text)) {
      if (!hook_file_ok(kind, *file, *command)) forced_repair(options, kind, *file, *command);
      continue;
    }
    const auto added = claude_hook_add(*file, config);
    if (!added.empty()) {
      std::string events;
      for (const auto& event : added) events += (events.empty() ? "" : ",") + event;
      log(options, platform::LogFile::diag, "hook-add agent=" + std::string(agent_kind::canonical_id(kind)) + " events=" + events);
    }
    // Checked after the missing events were added, so the repair judges the final file; the repair
    // line is logged only if that file passes.
    if (!hook_file_ok(kind, *file, *command)) {
      forced_repair(options, kind, *file, *command);
      continue;
    }
    if (!added.empty()) log(options, platform::LogFile::hooks, repair_log_line(kind));
  }
}

void phase_three(const StartupOptions& options) {
  const fs::path paused = options.place.config_dir / hooks_paused_file;
  const std::string text = profile::agent_file_text(paused);
  if (text::is_blank(text)) return;
  std::vector<std::string> kept;
  for (const std::string_view line : profile::trimmed_lines(text)) {
    const AgentKind kind = agent_kind::parse(line);
    // A name that no longer stands for a known agent is dropped, or it would keep the list alive
    // for good.
    if (kind == K::other) continue;
    const auto file = profile::config_path(kind);
    const auto command = command_of(options, kind);
    if (file && command && hook_file_ok(kind, *file, *command)) {
      log(options, platform::LogFile::dorvel, "hooks restored agent=" + std::string(line));
      continue;
    }
    kept.emplace_back(line);
  }
  std::error_code ec;
  // The list exists only while something is paused. Of two agents where one hook file passes the
  // check, the other's line is written back; once both pass, the file goes.
  if (kept.empty()) {
    fs::remove(paused, ec);
    return;
  }
  std::string bytes;
  for (const auto& line : kept) bytes += line + "\n";
  platform::write_private_file(paused.string(), bytes);
}

}  // namespace

std::span<const AgentKind> startup_agents() { return agents; }

std::vector<std::string> claude_hook_add(const fs::path& settings, const fs::path& config_dir) {
  auto parsed = profile::parse_document(profile::agent_file_text(settings));
  if (!parsed) return {};
  Document document = std::move(*parsed);
  const Document* own_hooks = profile::hooks_member(document);
  if (own_hooks == nullptr) return {};
  // The model is the first own entry with a command, events in byte order;
  // an event with any own entry needs none.
  const Document* templ = nullptr;
  std::set<std::string> present;
  profile::walk_hook_entries(*own_hooks, [&](const Document& entry, const profile::HookEntryPlace& at) {
    if (!is_own_claude_hook(entry)) return false;
    present.insert(at.event);
    const auto command = entry.find("command");
    if (templ == nullptr && command != entry.end() && command->is_string() &&
        !command->get_ref<const std::string&>().empty()) {
      templ = &entry;
    }
    return false;
  });
  if (templ == nullptr) return {};
  // A copy, because adding events below can move the members of an `ordered_json` object in memory
  // and leave `templ` pointing nowhere.
  const Document entry_template = *templ;
  const std::string template_command = entry_template["command"].get<std::string>();
  // Commands with "&" or in the older request form are not spread to further events.
  if (template_command.find('&') != std::string::npos ||
      (template_command.find("127.0.0.1") != std::string::npos && template_command.find("/hook") != std::string::npos)) {
    return {};
  }
  auto& hooks = document["hooks"];
  std::vector<std::string> added;
  for (const auto& event : claude_events()) {
    const std::string name(event.name);
    if (present.count(name) != 0) continue;
    auto& list = hooks[name];
    // An event not listed yet starts as null and becomes an empty array; any other value that is
    // not an array is left as the user has it.
    if (list.is_null()) list = Document::array();
    if (!list.is_array()) continue;
    Document entry = Document::object();
    if (const auto args = entry_template.find("args"); args != entry_template.end() && args->is_array()) entry["args"] = *args;
    entry["command"] = template_command;
    // The timeout is looked up for the event being added and not copied from the model, whose
    // event may have another one.
    entry["timeout"] = claude_event_timeout(name);
    entry["type"] = "command";
    Document group = Document::object();
    group["hooks"] = Document::array({std::move(entry)});
    group["matcher"] = "*";
    list.push_back(std::move(group));
    added.push_back(name);
  }
  // With nothing to add, the settings file is neither backed up nor rewritten.
  if (added.empty()) return {};
  if (backup::backup_existing(config_dir, settings, profile::json_file_text(document))) return {};
  return added;
}

// The folders are swept before the repair starts, for Grok in both of its places. A bare file name
// has no parent folder and is passed over.
void startup_sweep(const StartupOptions& options) {
  const fs::path& config = options.place.config_dir;
  for (const AgentKind kind : agents) {
    const auto file = profile::config_path(kind);
    if (!file) continue;
    if (file->has_parent_path()) backup::sweep_agent_folders(config, file->parent_path());
    if (kind == K::grok) {
      if (const auto other = grok_other_location(*file); other && other->has_parent_path()) {
        backup::sweep_agent_folders(config, other->parent_path());
      }
    }
  }
  startup_repair(options);
}

void startup_repair(const StartupOptions& options) {
  phase_one(options);
  phase_two(options);
  phase_three(options);
}

}  // namespace tamboa::install
