/*
 * Answers the pages' update requests and starts the background check, both over one UpdaterRecord
 * that holds the settings and the program's callbacks. Commands that check, read the status, stage
 * an install or postpone one hand a body to the blocking runner and co_await its result; the
 * others do their work inline. In the helpers that return an optional text, a text is a refusal
 * and none means success. A staged release takes the same two steps from either check: the
 * update_ready event, then a tray rebuild.
 */
#include "desktop/native/updater/update_commands.hpp"

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/updater/install_on_restart.hpp"
#include "desktop/native/updater/manifest.hpp"
#include "desktop/native/updater/previous_release.hpp"
#include "desktop/native/updater/relaunch.hpp"
#include "desktop/native/updater/spawn_hidden.hpp"
#include "desktop/native/updater/update_check.hpp"
#include "desktop/native/updater/update_files.hpp"
#include "desktop/native/updater/update_log.hpp"
#include "platform/json_text.hpp"
#include "platform/runtime/blocking_job.hpp"
#include "platform/runtime/runtime.hpp"

#include <unistd.h>

#include <exception>

namespace tamboa::updater {

namespace fs = std::filesystem;

namespace {
std::optional<fs::path> config_of(const UpdaterRecord& r) { return r.config_dir ? r.config_dir() : std::nullopt; }
}  // namespace

// A phase outside the four known names gives no payload, which makes emit_progress drop the event.
std::optional<std::string> progress_payload(std::string_view phase, std::optional<unsigned> percent) {
  if (phase != "checking" && phase != "downloading" && phase != "verifying" && phase != "ready") return std::nullopt;
  json_text::ObjectWriter w;
  w.str("phase", phase);
  // The percent goes out only while downloading and only up to 100: ("downloading", 40) carries
  // both fields, while ("verifying", 40) and ("downloading", 101) carry the phase alone.
  if (phase == "downloading" && percent && *percent <= 100) w.number("percent", *percent);
  return w.finish();
}

void emit_progress(const UpdaterRecord& record, std::string_view phase, std::optional<unsigned> percent) {
  const auto payload = progress_payload(phase, percent);
  if (payload && record.to_progress_windows) record.to_progress_windows("update_progress", *payload);
}

void emit_update_ready(const UpdaterRecord& record, const UpdateAnnouncement& announcement) {
  if (record.to_every_window) record.to_every_window("update_ready", announcement_json(announcement));
}

std::string check_status(const UpdateSettings& settings, const std::optional<fs::path>& config) {
  const bool enabled = updates_enabled(settings);
  // A missing config folder and an unreadable ui.json both reach read_check_updates as empty text,
  // so it decides the two cases alike.
  const std::string ui = config ? read_text_file(*config / "ui.json").value_or("") : std::string();
  // A blank key text overrules the user's choice: "check" is then "off" whatever ui.json says, and
  // "enabled" tells the page which of the two turned it off.
  const bool on = enabled && read_check_updates(ui);
  return json_text::ObjectWriter().str("check", on ? "on" : "off").boolean("enabled", enabled).finish();
}

// The steps run from checks to writes to the launch, and the first that fails ends the run with
// the common failure text. The finishing run is therefore started only once the files and the copy
// it is launched from are in place.
std::optional<std::string> prepare_rollback(const UpdaterRecord& record, const fs::path& config) {
  const std::string fail = i18n::tr("upd.fail");
  if (!read_previous_release(record.settings, config)) return fail;
  if (!write_whole(update_file(config, files::skip_version), record.settings.running_version)) return fail;
  if (!record.program) return fail;
  if (!write_whole(update_file(config, files::previous_exe), record.program->string())) return fail;
  const auto wait_copy = update_file(config, "update-wait.exe");
  std::error_code ec;
  // Without overwrite_existing, a copy left by an earlier rollback would make this step fail.
  fs::copy_file(*record.program, wait_copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail;
  fs::permissions(wait_copy, fs::perms::owner_all, fs::perm_options::replace, ec);
  // The process id tells the finishing run which process started it. This process is still alive
  // here, since update_rollback asks for the quit only after this function returns.
  if (!spawn_hidden(wait_copy, {"--finish-rollback", std::to_string(::getpid())})) return fail;
  log_step("finish-rollback");
  return std::nullopt;
}

namespace {

using ipc::Answer;
using ipc::NoArgs;

Answer background_stopped() { return ipc::failure(i18n::tr("err.background")); }

runtime::Task<Answer> update_check(UpdaterRecord& record, NoArgs) {
  // The body and its progress callback hold the record by reference, so the record has to outlive
  // the job.
  auto body = [&record] {
    const std::string language = record.language ? record.language() : std::string("en");
    return check_now(record.settings, config_of(record), language,
                     [&record](std::string_view phase, std::optional<unsigned> percent) {
                       emit_progress(record, phase, percent);
                     });
  };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto outcome = co_await std::move(job);
  // None here means the job itself gave no result. A check that ran and failed still comes back as
  // an outcome with its own message.
  if (!outcome) co_return background_stopped();
  if (outcome->announcement) {
    emit_update_ready(record, *outcome->announcement);
    if (record.rebuild_tray) record.rebuild_tray();
  }
  co_return ipc::success_text(update_check_json(outcome->check));
}

runtime::Task<Answer> update_status(UpdaterRecord& record, NoArgs) {
  auto body = [&record] { return check_status(record.settings, config_of(record)); };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto status = co_await std::move(job);
  // check_status always returns a text, so an empty result can only come from the job.
  co_return status ? ipc::success_text(*status) : background_stopped();
}

runtime::Task<Answer> update_install_now(UpdaterRecord& record, NoArgs) {
  // Stays false when the record has no cards_open callback, so the install is then staged as if
  // nothing were open.
  bool open = false;
  if (record.cards_open) {
    auto count = record.cards_open();
    open = co_await std::move(count);
  }
  auto body = [&record, open]() -> std::optional<std::string> {
    const auto config = config_of(record);
    if (!config) return i18n::tr("upd.fail");
    return stage_install(record.settings, *config, open);
  };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto refusal = co_await std::move(job);
  // Two optionals are nested here: the outer one is empty when the job gave no result, the inner
  // one when the body had nothing to refuse. Testing only the outer one keeps a successful install
  // from being answered as a stopped job.
  if (!refusal) co_return background_stopped();
  co_return ipc::refused_or_null(*refusal);
}

runtime::Task<Answer> update_later(UpdaterRecord& record, NoArgs) {
  auto body = [&record]() -> std::optional<std::string> {
    const auto config = config_of(record);
    // Without a config folder there is no mark to clear, so this counts as done, whereas
    // update_install_now refuses in the same case.
    return config ? clear_install_on_restart(*config) : std::nullopt;
  };
  auto job = runtime::run_blocking_or_none(record.blocking, std::move(body));
  const auto refusal = co_await std::move(job);
  if (!refusal) co_return background_stopped();
  co_return ipc::refused_or_null(*refusal);
}

Answer update_take_announce(UpdaterRecord& record, const NoArgs&) {
  const auto config = config_of(record);
  // The && keeps take_announce from being called without a config folder; the page then gets
  // false.
  return ipc::success(config && take_announce(*config));
}

Answer app_relaunch(UpdaterRecord& record, const NoArgs&) {
  // The quit is requested only after relaunch has reported no refusal; the other order could close
  // the program with nothing started to follow it.
  if (auto refusal = relaunch(record.program, record.started_with)) return ipc::failure(*refusal);
  if (record.quit_soon) record.quit_soon("update");
  return ipc::success();
}

Answer update_previous_info(UpdaterRecord& record, const NoArgs&) {
  const auto config = config_of(record);
  const auto version = config ? read_previous_release(record.settings, *config) : std::nullopt;
  // Having no previous release is a normal state, so the page gets a success without a version and
  // not a failure.
  if (!version) return ipc::success();
  return ipc::success_text(json_text::ObjectWriter().str("version", *version).finish());
}

Answer update_rollback(UpdaterRecord& record, const NoArgs&) {
  const auto config = config_of(record);
  if (!config) return ipc::failure(i18n::tr("upd.fail"));
  if (auto refusal = prepare_rollback(record, *config)) return ipc::failure(*refusal);
  if (record.quit_soon) record.quit_soon("rollback");
  return ipc::success();
}

// The table has static storage, so the span from update_commands stays valid for the whole run. A
// new command needs its row here to be reachable through that span.
constexpr ipc::Command<UpdaterRecord> rows[] = {
    ipc::command<&update_check>("update_check"),
    ipc::command<&update_status>("update_status"),
    ipc::command<&update_install_now>("update_install_now"),
    ipc::command<&update_later>("update_later"),
    ipc::command<&update_take_announce>("update_take_announce"),
    ipc::command<&app_relaunch>("app_relaunch"),
    ipc::command<&update_previous_info>("update_previous_info"),
    ipc::command<&update_rollback>("update_rollback"),
};

}  // namespace

std::span<const ipc::Command<UpdaterRecord>> update_commands() { return rows; }

}  // namespace tamboa::updater

#include <thread>

namespace tamboa::updater {

// The settings, the config folder and the language callback are copied before the thread starts,
// so later changes to them in the record don't reach the loop. The timings, window callbacks and
// tray rebuild are still reached through the reference, so the record must outlive the detached
// thread.
void start_background_check(UpdaterRecord& record, std::function<bool()> skip_update) {
  CycleContext context;
  context.settings = record.settings;
  context.config = config_of(record);
  context.skip_update = std::move(skip_update);
  context.language = record.language;
  // The context moves into the closure because the local one is gone as soon as this function
  // returns.
  std::thread([&record, context = std::move(context)] {
    background_loop(
        context, record.timings,
        [&record](std::string_view phase, std::optional<unsigned> percent) { emit_progress(record, phase, percent); },
        [&record](const UpdateAnnouncement& a) {
          emit_update_ready(record, a);
          if (record.rebuild_tray) record.rebuild_tray();
        });
  }).detach();
}

}  // namespace tamboa::updater
