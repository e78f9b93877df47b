/*
 * Previews, applies and restores hook changes on files inside the test folder. Each entry point
 * first calls target_of, which resolves the agent and its file or leaves an error text, and then
 * hands the file to the profile functions. Backups go to the configuration folder, and successful
 * answers are JSON texts.
 */
#include "desktop/native/connect/test_profile.hpp"

#include <filesystem>

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/hook_profile.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/connect/preview_reply.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/i18n/user_error_text.hpp"
#include "platform/json_text.hpp"

namespace tamboa::connect {
namespace {

namespace fs = std::filesystem;

// Two failures are told apart by kind: other means an unknown agent, while a known kind without a
// file means that the test folder was refused. In both cases error is filled.
struct Target {
  AgentKind kind = AgentKind::other;
  std::optional<fs::path> file;  // none: `error` says why
  std::string error;
};

// The common start: the agent, the test folder, the kind's file in it.
Target target_of(std::string_view agent) {
  Target t;
  t.kind = agent_kind::parse(agent);
  if (t.kind == AgentKind::other) {
    t.error = i18n::tr("err.agent");
    return t;
  }
  const auto folder = profile::test_folder_from_env();
  if (!folder) {
    t.error = i18n::user_error_text(folder.error());
    return t;
  }
  t.file = fs::path(*folder) / profile::test_folder_entry(t.kind, profile::grok_uses_config_toml());
  return t;
}

// Backups of the test folder's files live in the configuration folder, as
// every other backup.
profile::ProfilePlace place() { return {diag::config_dir().value_or(fs::path())}; }

}  // namespace

BodyResult profile_preview_blocking(std::string_view agent) {
  const Target t = target_of(agent);
  if (t.kind == AgentKind::other) return BodyResult(std::unexpect, t.error);
  // The agent is valid here and only the folder was refused, so the page gets a successful answer
  // whose preview is blocked, with the reason inside.
  if (!t.file) {
    PreviewReply blocked;
    blocked.blocked = true;
    blocked.blockedReason = t.error;
    return BodyResult(hook_preview_serialize(blocked));
  }
  const auto plan = profile::plan(t.kind, *t.file, "", true, place());
  // The error first becomes its fixed English text, which user_error_text then turns into the text
  // for the user.
  if (!plan) return BodyResult(std::unexpect, i18n::user_error_text(profile_error_text(plan.error())));
  return BodyResult(hook_preview_serialize(preview_reply_from_preview(*plan)));
}

BodyResult profile_apply_blocking(std::string_view agent, std::string_view diff_hash, const ConnectOptions& options) {
  const Target t = target_of(agent);
  // Unlike the preview, this answers a plain error for an unknown agent and for a refused folder
  // alike.
  if (!t.file) return BodyResult(std::unexpect, t.error);
  const auto applied = profile::apply(t.kind, *t.file, diff_hash, "", true, place());
  if (!applied) return BodyResult(std::unexpect, i18n::user_error_text(profile_error_text(applied.error())));
  // Reached only after a successful apply, so a failed one cannot count towards the quest.
  detect::note_second_connect(options.detect);
  return BodyResult(json_text::quote(i18n::tr("connect.ok")));
}

BodyResult profile_restore_blocking(std::string_view agent) {
  const Target t = target_of(agent);
  if (!t.file) return BodyResult(std::unexpect, t.error);
  // The kind served only to find the file; the restore works from the path alone.
  const auto restored = profile::restore(*t.file, true, place());
  if (!restored) return BodyResult(std::unexpect, i18n::user_error_text(profile_error_text(restored.error())));
  return BodyResult(json_text::quote(i18n::tr("connect.off")));
}

}  // namespace tamboa::connect
