/*
 * Connects and disconnects one agent at a time and makes list rows for agents that must be
 * restarted. Preview and apply resolve the same target and pick the same installer, so the digest
 * the page sends back can be checked against the file as it stands. Apply writes, does the
 * follow-ups, reads the file back and only then lists the agent as connected; restore removes the
 * hooks first and the records after. Restart rows are built from a process snapshot without any
 * lock, then merged into the running bridge's list under its locks.
 */
#include "desktop/native/connect/user_hooks.hpp"

#include <algorithm>
#include <array>

#include "adapters/agent_vocabulary.hpp"
#include "adapters/capabilities/capability.hpp"
#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/agent_repair.hpp"
#include "adapters/installers/agent_status.hpp"
#include "adapters/installers/claude_settings.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "adapters/live/session_state.hpp"
#include "adapters/live/text_shapers.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/server/bridge_state.hpp"
#include "bridge/server/session_sends.hpp"
#include "desktop/native/connect/hook_command.hpp"
#include "desktop/native/connect/preview_reply.hpp"
#include "desktop/native/connect/remove_hooks.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/i18n/user_error_text.hpp"
#include "platform/json_text.hpp"
#include "platform/text.hpp"

namespace tamboa::connect {
namespace {

namespace fs = std::filesystem;

// The text goes to the user as it is, so callers translate it first; preview_changed is the
// exception, a key handed on untranslated.
BodyResult fail(std::string text) { return BodyResult(std::unexpect, std::move(text)); }
// Quoted, because a successful body is JSON while an error is plain text.
BodyResult text_answer(std::string_view key) { return BodyResult(json_text::quote(i18n::tr(key))); }

// Both views point at string literals, so resume_command can hand them out without an owner.
struct Resume {
  std::string_view agent;
  std::string_view command;
};
// Being in this table is also what makes an agent eligible for restart rows: restart_rows gives
// none for an id without a command here.
constexpr std::array<Resume, 3> resumes{{
    {"copilot", "copilot --continue"},
    {"grok", "grok -c"},
    {"gemini", "gemini --resume"},
}};

// An image name without its last extension; a name whose only dot leads
// stays whole.
std::string_view without_extension(std::string_view name) {
  // Only the last dot counts: "grok.exe" becomes "grok", "a.b.exe" becomes "a.b" and ".grok"
  // stays. The result points into the caller's string.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Claude's settings document gets the Claude installer's 18 events and its
// status line, which is what the verify step and the start-up repair look
// for; every other kind goes through its hook profile.
profile::ProfileResult<profile::HookPreview> plan_for(AgentKind kind, const fs::path& path, std::string_view command,
                                                      const fs::path& folder) {
  if (!profile::is_claude_family(kind)) return profile::plan(kind, path, command, false, {folder});
  auto planned = install::plan_claude_settings(path, command, folder);
  if (!planned) return profile::ProfileResult<profile::HookPreview>(std::unexpect, std::move(planned.error()));
  return profile::ProfileResult<profile::HookPreview>(std::move(*planned));
}

// Must choose between the installers exactly as plan_for does, with the same arguments, since
// diff_hash was made by the plan of that installer.
profile::ProfileResult<fs::path> apply_for(AgentKind kind, const fs::path& path, std::string_view diff_hash,
                                           std::string_view command, const fs::path& folder) {
  if (!profile::is_claude_family(kind)) return profile::apply(kind, path, diff_hash, command, false, {folder});
  auto applied = install::apply_claude_settings(path, diff_hash, command, folder);
  if (!applied) return profile::ProfileResult<fs::path>(std::unexpect, std::move(applied.error()));
  return profile::ProfileResult<fs::path>(std::move(*applied));
}

// What a preview and an apply both need: the kind, its file, the hook
// command and the configuration folder; else the text the page shows.
struct HookTarget {
  AgentKind kind;
  fs::path path;
  std::string command;
  fs::path folder;
};

// The first check that fails decides the text the page shows. Path errors are turned into user
// text here, while the error of hook_command is passed on unchanged.
platform::Result<HookTarget> hook_target_of(std::string_view agent, const ConnectOptions& options) {
  const AgentKind kind = agent_kind::parse(agent);
  if (kind == AgentKind::other) return platform::Result<HookTarget>(std::unexpect, i18n::tr("err.agent"));
  const auto path = profile::config_path(kind);
  if (!path) return platform::Result<HookTarget>(std::unexpect, i18n::user_error_text(path.error()));
  const auto command = connect::hook_command(kind, options.detect.hook_program);
  if (!command) return platform::Result<HookTarget>(std::unexpect, command.error());
  const auto folder = diag::config_dir();
  if (!folder) return platform::Result<HookTarget>(std::unexpect, i18n::tr("err.save"));
  return platform::Result<HookTarget>(HookTarget{kind, *path, *command, *folder});
}

}  // namespace

BodyResult user_hook_preview_blocking(std::string_view agent, const ConnectOptions& options) {
  const auto target = hook_target_of(agent, options);
  if (!target) return fail(target.error());
  // The names refer into target, which therefore has to live until the end of the function.
  const auto& [kind, path, command, folder] = *target;
  const auto plan = plan_for(kind, path, command, folder);
  // Every plan error ends the preview, unlike the apply, which carries on when there is nothing to
  // write.
  if (!plan) return fail(i18n::user_error_text(profile_error_text(plan.error())));
  return BodyResult(hook_preview_serialize(preview_reply_from_preview(*plan)));
}

BodyResult user_hook_apply_blocking(const Connection& connection, std::string_view agent, std::string_view diff_hash) {
  const ConnectOptions& options = connection.options;
  const auto target = hook_target_of(agent, options);
  if (!target) return fail(target.error());
  const auto& [kind, path, command, folder] = *target;

  // Steps are announced before their work. For Gemini both "write" and "enable" go out ahead of
  // the one apply_for call that follows.
  emit_connect_step(connection, agent, "write");
  if (kind == AgentKind::gemini) emit_connect_step(connection, agent, "enable");
  const auto applied = apply_for(kind, path, diff_hash, command, folder);
  // Checked ahead of the general branch, which would turn it into an ordinary error text and hide
  // from the page that a new preview is needed.
  if (!applied && applied.error().kind == profile::ProfileErrorKind::changed_since_preview) {
    return fail(std::string(preview_changed));
  }
  // With nothing to write the file already holds the hooks; trust, the check and the connected
  // list still run, so connecting again brings those up to date.
  if (!applied && applied.error().kind != profile::ProfileErrorKind::nothing_to_write) {
    return fail(i18n::user_error_text(profile_error_text(applied.error())));
  }
  if (kind == AgentKind::codex || kind == AgentKind::codex_app) {
    emit_connect_step(connection, agent, "trust");
    // The outcome is only recorded as a word for the status display; a trust that was not obtained
    // does not fail the connection.
    const auto trust = install::codex_trust(path, command, true, folder, options.codex_trust);
    agent_status::set_codex_trust(folder, install::trust_word(trust));
  }
  if (agent_status::needs_restart(agent)) agent_status::mark_restart_pending(folder, agent);
  emit_connect_step(connection, agent, "verify");
  // Judges the file on disk, not the result of the write, so it also covers the case where nothing
  // was written. On failure the agent is not added to the connected list.
  if (!install::hook_file_ok(kind, path, command)) return fail(i18n::tr("err.save"));

  auto connected = install::read_connected_agents(folder);
  // The canonical id is the key, so different spellings of one agent share an entry; the search
  // keeps a repeated connect from adding a second one.
  const std::string key(agent_kind::canonical_id(kind));
  if (std::find(connected.begin(), connected.end(), key) == connected.end()) {
    connected.push_back(key);
    install::write_connected_agents(folder, connected);
  }
  detect::note_second_connect(options.detect);
  return text_answer("connect.ok");
}

BodyResult user_hook_restore_blocking(std::string_view agent) {
  const AgentKind kind = agent_kind::parse(agent);
  if (kind == AgentKind::other) return fail(i18n::tr("err.agent"));
  // On failure the agent stays listed as connected, which matches a file that may still run our
  // hook.
  if (auto error = remove_agent_hooks_for(kind)) return fail(*error);
  const auto folder = diag::config_dir();
  // Without a configuration folder there are no records to update; the hooks are already out, so
  // the answer is still success.
  if (folder) {
    install::forget_connected_agent(*folder, kind);
    agent_status::clear_restart_pending(*folder, agent_kind::canonical_id(kind));
    if (kind == AgentKind::codex || kind == AgentKind::codex_app) agent_status::set_codex_trust(*folder, "");
  }
  return text_answer("connect.off");
}

std::string_view resume_command(std::string_view agent) {
  for (const auto& r : resumes) {
    if (r.agent == agent) return r.command;
  }
  return {};
}

std::vector<live::LiveSession> restart_rows(std::string_view agent, const std::vector<platform::RunningProcess>& processes,
                                            std::uint64_t now_ms) {
  std::vector<live::LiveSession> rows;
  const std::string_view resume = resume_command(agent);
  if (resume.empty()) return rows;
  std::vector<std::string> markers;
  // Markers and process names are both lowered, so neither side's case matters.
  for (const auto& m : capabilities::agent_markers(agent)) markers.push_back(text::ascii_lower(m));
  for (const auto& process : processes) {
    bool match = false;
    for (const auto& name : process.names) {
      const std::string image = text::ascii_lower(without_extension(name));
      if (image.empty()) continue;
      // Any one matching name is enough, and a process with several matching names still gets a
      // single row.
      match = match || std::find(markers.begin(), markers.end(), image) != markers.end();
    }
    if (!match) continue;
    live::LiveSession row;
    // Made from agent and process id, such as "restart:grok:42", so a later scan of the same
    // process yields the same id and post_restart_rows skips it.
    row.id = "restart:" + std::string(agent) + ":" + std::to_string(process.pid);
    row.agent = live::log_token(agent);
    row.state = std::string(live::state_word(live::SessionState::restart_to_link));
    // A command over 80 characters is dropped whole, as a shortened one could not be run. The
    // longest in the table, "copilot --continue", has 18.
    row.resume_command = resume.size() > 80 ? std::string() : std::string(resume);
    // Whole seconds, rounded down: 12999 ms gives 12.
    row.updated_at = now_ms / 1000;
    row.updated_at_ms = now_ms;
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows are taken by value because the coroutine can be suspended while it waits for a lock;
// the connection is a reference and must outlive the task.
runtime::Task<std::size_t> post_restart_rows(Connection& connection, std::vector<live::LiveSession> rows) {
  if (rows.empty()) co_return 0;
  // Locked before sessions_lock and held to the end, so the bridge cannot be taken away through
  // this lock while its list changes.
  auto handle = co_await connection.running_bridge.lock();
  if (!*handle || !(*handle)->bridge) co_return 0;
  server::BridgeState& bridge = *(*handle)->bridge;
  std::size_t added = 0;
  {
    auto held = co_await bridge.sessions_lock.lock();
    for (auto& row : rows) {
      // A row already in the list is left as it is, not refreshed. Rows added earlier in this loop
      // are found too, so an id given twice goes in once.
      if (bridge.sessions.find(row.id) != nullptr) continue;
      bridge.sessions.push_back(std::move(row));
      ++added;
    }
    // Sent as every other change of the list is: the newest list goes out.
    if (added > 0) server::send_sessions_locked(bridge);
  }
  co_return added;
}

void emit_connect_step(const Connection& connection, std::string_view agent, std::string_view step) {
  // Without a listener the steps are dropped and the connection proceeds all the same.
  if (!connection.seams.emit_all) return;
  connection.seams.emit_all("agent-connect-step",
                            json_text::ObjectWriter().str("agent", agent).str("step", step).finish());
}

}  // namespace tamboa::connect
