/*
 * Checks and repairs installed agent hooks, and keeps the list of connected agent ids in the
 * configuration folder. hook_file_ok judges a hook file without changing it, while repair_agent
 * first tries a small fix of the program name and otherwise plans and applies a full rewrite. A
 * rewrite goes ahead when it is forced or the file shows signs of being the program's. The list
 * functions read the whole file, change the ids in memory and write it back.
 */
#include "adapters/installers/agent_repair.hpp"

#include <algorithm>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_plans.hpp"
#include "adapters/installers/backup_files.hpp"
#include "adapters/installers/claude_settings.hpp"
#include "adapters/installers/command_words.hpp"
#include "adapters/installers/hook_contract.hpp"
#include "adapters/installers/hook_health.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "adapters/installers/hook_program.hpp"
#include "adapters/installers/own_hook_signs.hpp"
#include "adapters/live/text_shapers.hpp"
#include "platform/text.hpp"
#include "platform/files.hpp"
#include "platform/posix_io.hpp"

namespace tamboa::install {
namespace {

namespace fs = std::filesystem;

bool regular(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(file, ec);
}

// The argument must already be in lower case, because the search for the program name is
// case-sensitive.
bool old_form_signs(const std::string& lower) {
  return text_has_old_request_form(lower) || lower.find("tamboa-hook.exe") != std::string::npos;
}

void log_repair(const AgentPlace& place, AgentKind kind) {
  if (place.log) place.log(platform::LogFile::hooks, repair_log_line(kind));
}

}  // namespace

// A file that cannot be read gives an empty list. Lines that name no known kind are skipped, and a
// repeated id keeps its first position.
std::vector<std::string> read_connected_agents(const fs::path& config_dir) {
  std::vector<std::string> ids;
  const auto read = platform::read_regular_file((config_dir / connected_agents_file).string(),
                                                {.limit = 1u << 20, .follow_link = true});
  if (read.error != 0) return ids;
  for (const std::string_view line : profile::trimmed_lines(read.bytes)) {
    if (agent_kind::parse(line) == AgentKind::other) continue;
    if (std::find(ids.begin(), ids.end(), line) != ids.end()) continue;
    ids.emplace_back(line);
  }
  return ids;
}

// Replaces the whole list, one id to a line. The folder is created first because the write needs
// it.
void write_connected_agents(const fs::path& config_dir, const std::vector<std::string>& ids) {
  std::string bytes;
  for (const auto& id : ids) bytes += id + "\n";
  platform::create_private_dirs(config_dir.string());
  platform::write_private_file((config_dir / connected_agents_file).string(), bytes);
}

void forget_connected_agent(const fs::path& config_dir, AgentKind kind) {
  const std::string_view key = agent_kind::canonical_id(kind);
  auto ids = read_connected_agents(config_dir);
  std::erase_if(ids, [&](const std::string& id) { return id == key; });
  write_connected_agents(config_dir, ids);
}

// The conditions run in order and the first failure decides. Finding the command is not enough:
// the events the kind needs must be present as well, and some kinds spread them over further
// files.
bool hook_file_ok(AgentKind kind, const fs::path& file, std::string_view command) {
  if (!regular(file)) return false;
  // Entries that name a program which is not there fail every hook run.
  if (!hookbin::command_program_runs(command)) return false;
  const std::string text = profile::agent_file_text(file);
  if (!contract::find_hook_command(text, profile::agent_word(kind), command)) return false;
  std::vector<std::string> further;
  if (kind == AgentKind::kiro) further.push_back(profile::agent_file_text(file.parent_path() / "tam-boa.json"));
  if (kind == AgentKind::cline) {
    // Cline has a script for each event, so the main script alone cannot show them all.
    for (const auto& script : profile::cline_script_files(file)) further.push_back(profile::agent_file_text(script));
  }
  return profile::hook_events_present(kind, text, further);
}

std::string repair_log_line(AgentKind kind) {
  return "repair agent=" + live::log_token(agent_kind::canonical_id(kind));
}

// True means the file was changed and the repair logged. False covers a file that is not the
// program's, a plan that failed or is blocked, and a failed apply.
bool repair_agent(AgentKind kind, const fs::path& file, std::string_view command, bool force, const AgentPlace& place) {
  const bool renamed = hookbin::hook_exe_for_claude(file, command, place.config_dir);
  // When the rename was enough and no old form remains, the full rewrite is skipped. With force it
  // is done regardless.
  if (!force && renamed && !old_form_signs(text::ascii_lower(profile::agent_file_text(file)))) {
    log_repair(place, kind);
    return true;
  }
  // Read after the rename attempt, so the ownership test sees the file as it is now.
  const std::string text = profile::agent_file_text(file);
  const bool grok_own_file = kind == AgentKind::grok && regular(file) &&
                             text::ascii_lower(file.filename().string()) == "tam-boa.json";
  // Grok's own file also passes when it is empty, which has no hook text to recognise.
  const bool ours = force || text_has_own_hook(text) || (grok_own_file && profile::holds_only_own_hooks(text));
  if (!ours) return false;
  if (profile::is_claude_family(kind)) {
    const auto planned = plan_claude_settings(file, command, place.config_dir);
    if (!planned || planned->blocked) return false;
    // The hash comes from the plan made just above with the same file, command and folder, so plan
    // and apply must keep receiving the same arguments.
    if (!apply_claude_settings(file, planned->diffHash, command, place.config_dir)) return false;
  } else {
    const profile::ProfilePlace where{place.config_dir};
    const auto planned = profile::plan(kind, file, command, false, where);
    if (!planned || planned->blocked) return false;
    if (!profile::apply(kind, file, planned->diffHash, command, false, where)) return false;
  }
  log_repair(place, kind);
  return true;
}

}  // namespace tamboa::install
