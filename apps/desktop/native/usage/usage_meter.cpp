/*
 * Runs an endless loop that scans Codex's sessions and then refreshes Claude Code's figures, each
 * as a blocking job awaited from a coroutine, and sends every result obtained to the windows as a
 * JSON event. Only the Codex result goes on to the warning pass. The page's commands run their own
 * blocking functions the same way, and the snapshot command scans through the same Codex cache as
 * the loop. The jobs and coroutines hold the record by reference, so it must outlive them.
 */
#include "desktop/native/usage/usage_meter.hpp"

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/settings/load.hpp"
#include "desktop/native/usage/claude_usage.hpp"
#include "desktop/native/usage/screen_share.hpp"
#include "platform/runtime/blocking_job.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/sleep.hpp"

#include <exception>
#include <optional>

namespace tamboa::usage {
namespace {

constexpr std::string_view update_event = "usage-update";
constexpr std::string_view warn_event = "usage-warn";
constexpr std::string_view limit_cue = "usage-limit";

constexpr ipc::Command<UsageRecord> rows[] = {ipc::command<&usage_snapshot_command>("usage_snapshot"),
                                              ipc::command<&screen_shared_command>("screen_shared")};

// The settings are asked for again on each pass, so levels are not held between cycles. With the
// alert off nothing is marked in the table, so switching it on later still warns for a window
// already past a level.
void warn(UsageRecord& record, const nlohmann::json& codex) {
  const auto prefs = settings::load_ui_settings().alerts.usage_warn;
  if (!prefs.on) return;
  const auto warnings = warning_pass(record.warned, codex, prefs.at);
  // One cue for the whole pass, after the first warning.
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    emit_to_dorvels(record, warn_event, warning_json(warnings[i]));
    if (i == 0 && record.play_cue) record.play_cue(limit_cue);
  }
}

}  // namespace

void emit_to_dorvels(const UsageRecord& record, std::string_view event, const nlohmann::json& payload) {
  // Calling an empty std::function throws, hence the test; the payload is also turned into text
  // only when someone receives it.
  if (record.to_dorvel_windows) record.to_dorvel_windows(event, payload.dump());
}

nlohmann::json codex_usage_blocking(UsageRecord& record) {
  const auto folder = record.sessions_folder ? record.sessions_folder() : codex_sessions_folder();
  return codex_snapshot(codex_scan(record.codex, folder));
}

runtime::Task<void> usage_task(UsageRecord& record) {
  for (;;) {
    auto codex_job = [&record] { return codex_usage_blocking(record); };
    auto codex_wait = runtime::run_blocking_or_none(record.blocking, std::move(codex_job));
    const auto codex = co_await std::move(codex_wait);
    // A job without a result costs this cycle its Codex event and warnings, but the loop carries
    // on with Claude Code.
    if (codex) {
      emit_to_dorvels(record, update_event, *codex);
      warn(record, *codex);
    }
    auto claude_job = [] { return claude_refresh(); };
    auto claude_wait = runtime::run_blocking_or_none(record.blocking, std::move(claude_job));
    const auto claude = co_await std::move(claude_wait);
    if (claude) emit_to_dorvels(record, update_event, *claude);
    // The pause begins after both jobs have ended, so 5 s of work and a 60 s pause make a 65 s
    // cycle.
    auto pause = runtime::sleep_for(record.pause);
    co_await std::move(pause);
  }
}

nlohmann::json usage_snapshot_blocking(UsageRecord& record) {
  return nlohmann::json::array({codex_usage_blocking(record), claude_unknown()});
}

runtime::Task<ipc::Answer> usage_snapshot_command(UsageRecord& record, ipc::NoArgs) {
  auto body = [&record] { return usage_snapshot_blocking(record); };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto answer = co_await std::move(job);
  if (!answer) co_return ipc::failure(i18n::tr("err.background"));
  co_return ipc::success(*answer);
}

bool screen_shared_blocking(const UsageRecord& record) {
  return record.capture_consent_listing && capture_running(record.capture_consent_listing());
}

runtime::Task<ipc::Answer> screen_shared_command(UsageRecord& record, ipc::NoArgs) {
  auto body = [&record] { return screen_shared_blocking(record); };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto shared = co_await std::move(job);
  // This tests whether the job gave an answer, not the answer itself: a screen that is not shared
  // is a success carrying false.
  if (!shared) co_return ipc::failure(i18n::tr("err.background"));
  co_return ipc::success(*shared);
}

// The table has static storage, so the span stays valid after the call.
std::span<const ipc::Command<UsageRecord>> usage_commands() { return rows; }

}  // namespace tamboa::usage
