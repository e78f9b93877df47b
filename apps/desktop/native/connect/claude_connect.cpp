/*
 * Plans and applies the hook entries in Claude Code's settings file and turns each installer
 * outcome into a reply body or an error text. Both functions gather the same three inputs in the
 * same order, the settings path, the hook command and the configuration folder, and stop at the
 * first one that fails. The preview hands out a plan; the apply takes a diff hash back and gives
 * it to the installer, which can answer that the file changed since the preview.
 */
#include "desktop/native/connect/claude_connect.hpp"

#include "adapters/installers/agent_locations.hpp"
#include "adapters/installers/claude_settings.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/connect/hook_command.hpp"
#include "desktop/native/connect/preview_reply.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/i18n/user_error_text.hpp"
#include "platform/json_text.hpp"

namespace tamboa::connect {

BodyResult claude_preview_blocking(const ConnectOptions& options) {
  const auto settings = install::claude_settings_path();
  if (!settings) return BodyResult(std::unexpect, i18n::user_error_text(settings.error()));
  const auto command = connect::hook_command(AgentKind::claude, options.detect.hook_program);
  if (!command) return BodyResult(std::unexpect, command.error());
  const auto folder = diag::config_dir();
  if (!folder) return BodyResult(std::unexpect, i18n::tr("err.save"));
  const auto plan = install::plan_claude_settings(*settings, *command, *folder);
  if (!plan) return BodyResult(std::unexpect, i18n::user_error_text(install::error_text(plan.error())));
  return BodyResult(hook_preview_serialize(preview_reply_from_preview(*plan)));
}

BodyResult claude_apply_blocking(const Connection& connection, std::string_view diff_hash) {
  // Sent before the first check, so a page can see write with no verify after it when a step below
  // fails.
  emit_connect_step(connection, "claude", "write");
  const auto settings = install::claude_settings_path();
  if (!settings) return BodyResult(std::unexpect, i18n::user_error_text(settings.error()));
  const auto command = connect::hook_command(AgentKind::claude, connection.options.detect.hook_program);
  if (!command) return BodyResult(std::unexpect, command.error());
  const auto folder = diag::config_dir();
  if (!folder) return BodyResult(std::unexpect, i18n::tr("err.save"));
  const auto applied = install::apply_claude_settings(*settings, diff_hash, *command, *folder);
  // This marker goes out untranslated because answer_of compares the error with it to build a
  // keyed refusal; a translated text here would end up as an ordinary failure.
  if (!applied && applied.error().kind == profile::ProfileErrorKind::changed_since_preview) {
    return BodyResult(std::unexpect, std::string(preview_changed));
  }
  // nothing_to_write passes both checks and goes on to verify, so applying a second time is
  // answered as a success.
  if (!applied && applied.error().kind != profile::ProfileErrorKind::nothing_to_write) {
    return BodyResult(std::unexpect, i18n::user_error_text(install::error_text(applied.error())));
  }
  emit_connect_step(connection, "claude", "verify");
  return BodyResult(json_text::quote(i18n::tr("connect.ok")));
}

}  // namespace tamboa::connect
