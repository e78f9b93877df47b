/*
 * Binds the settings pages' command names to handlers that unpack arguments, call the function
 * doing the work and shape its outcome into an answer. Work for the blocking pool goes through
 * run_blocking, which the coroutine handlers await; the short handlers answer directly. The
 * argument structs list their JSON names in `fields`, which must match what the pages send.
 * settings_commands hands out the table that ties it all together.
 */
#include "desktop/native/settings/settings_commands.hpp"

#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/settings/diagnostics.hpp"
#include "desktop/native/settings/feedback.hpp"
#include "desktop/native/settings/load.hpp"
#include "desktop/native/settings/save_settings.hpp"
#include "desktop/native/settings/settings_section.hpp"
#include "desktop/native/settings/settings_view.hpp"
#include "desktop/native/settings/tray_language.hpp"

#include <cstdlib>
#include <exception>

namespace tamboa::settings {
namespace {

using ipc::Answer;
using ipc::field;
using ipc::NoArgs;

struct LanguageArgs {
  std::string language;
  static constexpr auto fields = std::tuple{field("language", &LanguageArgs::language)};
};

struct DiagnosticsArgs {
  bool include = false;
  bool button = false;
  static constexpr auto fields =
      std::tuple{field("include", &DiagnosticsArgs::include), field("button", &DiagnosticsArgs::button)};
};

struct FeedbackArgs {
  std::string kind;
  std::string text;
  bool reply_ok = false;
  std::string lang;
  static constexpr auto fields = std::tuple{field("kind", &FeedbackArgs::kind), field("text", &FeedbackArgs::text),
                                            field("replyOk", &FeedbackArgs::reply_ok),
                                            field("lang", &FeedbackArgs::lang)};
};

// A blocking job's refusal or null; a job that ends without a result
// answers err.background.
template <class Job>
runtime::Task<Answer> blocking_refusal(SettingsHost& host, Job job) {
  // Two layers with different meanings: the outer one is empty when the job threw, the inner one
  // when it succeeded without a refusal. Merging them would make a crashed job look like a
  // success.
  std::optional<std::optional<std::string>> result;
  try {
    result = co_await runtime::run_blocking(host.blocking, std::move(job));
  } catch (const std::exception&) {
    result.reset();
  }
  if (!result) co_return ipc::failure(i18n::tr("err.background"));
  co_return ipc::refused_or_null(*result);
}

// Loading and building the view both run on the pool, and the finished JSON text is passed on as
// it is. The view is a plain text and not a refusal, so blocking_refusal does not fit here.
runtime::Task<Answer> settings_view(SettingsHost& host, NoArgs) {
  std::optional<std::string> view;
  try {
    view = co_await runtime::run_blocking(host.blocking, [] { return settings_view_json(load_ui_settings()); });
  } catch (const std::exception&) {
    view.reset();
  }
  if (!view) co_return ipc::failure(i18n::tr("err.background"));
  co_return ipc::success_text(std::move(*view));
}

// Asks for no particular section. It answers success even when the seam is empty and no window
// opens.
Answer open_settings(SettingsHost& host, const NoArgs&) {
  if (host.seams.open_settings_at) host.seams.open_settings_at(std::nullopt);
  return ipc::success();
}

Answer settings_section(SettingsHost& host, const NoArgs&) { return ipc::success(pending_section(host.pending)); }

Answer set_tray_language(SettingsHost& host, const LanguageArgs& args) {
  // Stored before the tray is rebuilt, because the rebuild uses the current language. If storing
  // fails, the tray stays as it is.
  if (auto error = store_language(args.language)) return ipc::failure(*error);
  if (host.seams.rebuild_tray) host.seams.rebuild_tray();
  return ipc::success();
}

Answer preview_roster(SettingsHost&, const NoArgs&) {
  // getenv gives a null pointer for an unset variable, and it is handed on unchecked, so
  // preview_roster_count has to accept null; the same holds for preview_marks_word below.
  return ipc::success(preview_roster_count(std::getenv("TAM_BOA_ROSTER")));
}

Answer preview_marks(SettingsHost&, const NoArgs&) {
  return ipc::success(preview_marks_word(std::getenv("TAM_BOA_MARKS")));
}

runtime::Task<Answer> send_diagnostics(SettingsHost& host, DiagnosticsArgs args) {
  // Copied out of the host so that the job on the pool works on its own options and does not reach
  // back into the host from another thread.
  const AccountOptions options = host.account;
  co_return co_await blocking_refusal(
      host, [options, args] { return diagnostics::send_diagnostics(args.include, args.button, options); });
}

runtime::Task<Answer> open_logs_folder(SettingsHost& host, NoArgs) {
  // The function object itself is copied into the job, for the same reason as the account options;
  // it may be empty.
  auto open = host.seams.open_folder;
  co_return co_await blocking_refusal(host, [open] { return diagnostics::open_logs_folder(open); });
}

runtime::Task<Answer> feedback_send(SettingsHost& host, FeedbackArgs args) {
  const AccountOptions options = host.account;
  // The texts are moved into the job, so `args` must not be read in this coroutine afterwards. The
  // options are copied, as the host keeps its own.
  co_return co_await blocking_refusal(host, [options, args = std::move(args)] {
    return feedback::send_feedback(args.kind, args.text, args.reply_ok, args.lang, options);
  });
}

// The template argument is the handler and the text is the name the pages call, so renaming a
// handler is harmless while changing the text breaks its callers.
constexpr ipc::Command<SettingsHost> rows[] = {
    // Each call carries the whole settings copy: the last to arrive wins.
    ipc::command<&save_settings>("save_settings").one_at_a_time(),
    ipc::command<&settings_view>("settings_view"),
    ipc::command<&open_settings>("open_settings"),
    ipc::command<&settings_section>("settings_section"),
    ipc::command<&set_tray_language>("set_tray_language"),
    ipc::command<&preview_roster>("preview_roster"),
    ipc::command<&preview_marks>("preview_marks"),
    ipc::command<&send_diagnostics>("send_diagnostics"),
    ipc::command<&open_logs_folder>("open_logs_folder"),
    ipc::command<&feedback_send>("feedback_send"),
};

}  // namespace

// The span points into a constexpr table with static storage, so it stays valid for the whole run.
std::span<const ipc::Command<SettingsHost>> settings_commands() { return rows; }

}  // namespace tamboa::settings
