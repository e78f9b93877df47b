/*
 * Brings a session's terminal or window to the front and returns a text saying how it went.
 * `terminal_jump` tries the recorded terminal first; when it gives none, the open windows are
 * listed, narrowed to candidates, and the picked one is activated.
 */
#include "desktop/native/jump/focus_session.hpp"

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/jump/terminal_entry.hpp"

namespace tamboa::jump {
namespace {

std::string jumped_to(std::string_view host) { return i18n::translate_one("jump.done", "host", host); }

// None means some step found nothing usable or the tool run failed; the caller then falls back to
// the window search, so no reason is reported.
std::optional<std::string> terminal_jump(const JumpRequest& request, const JumpOptions& options) {
  const auto folder = options.config_dir ? options.config_dir : diag::config_dir();
  if (!folder) return std::nullopt;
  const auto entry = pick_entry(read_term_sessions(*folder), request.agent, request.session_id);
  if (!entry) return std::nullopt;
  const auto chosen = choose_case(terminal_ids(*entry));
  if (!chosen || !run_case(*chosen, options.tools)) return std::nullopt;
  return jumped_to(chosen->host);
}

}  // namespace

std::string focus_session_window(const JumpRequest& request, shell::TopWindows& windows, const JumpOptions& options) {
  if (auto done = terminal_jump(request, options)) return std::move(*done);
  // A listing without a value counts as no windows and normally ends in the `jump.none` text.
  const auto listed = windows.list().value_or(std::vector<shell::TopWindow>{});
  const auto found = candidates(listed, options.exe_of ? options.exe_of : ExeOf(&exe_of_process));
  const auto picked = pick_window(request, found);
  if (!picked) return i18n::tr("jump.none");
  const WindowCandidate& window = found[*picked];
  if (!windows.activate(window.window, options.focus_wait)) return i18n::tr("jump.focus");
  return jumped_to(host_name(window.exe));
}

}  // namespace tamboa::jump
