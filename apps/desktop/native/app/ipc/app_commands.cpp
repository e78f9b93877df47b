/*
 * Answers four small commands from a fixed table that pairs each name with its handler. Two read
 * an environment variable through the same clean-up, and two act on windows through the app
 * handle. All of them answer with success, even when there was nothing to do.
 */
#include "desktop/native/app/ipc/app_commands.hpp"

#include "platform/text.hpp"
#include "desktop/native/app/main_start.hpp"
#include "desktop/native/app/window_marks.hpp"

#include <cstdlib>

namespace tamboa::app {
namespace {

using ipc::Answer;
using ipc::NoArgs;

Answer preview_mode(AppHandle&, const NoArgs&) { return ipc::success(preview_word(std::getenv("TAM_BOA_PREVIEW"))); }

Answer preview_style(AppHandle&, const NoArgs&) { return ipc::success(preview_word(std::getenv("TAM_BOA_STYLE"))); }

Answer reveal_dorvel(AppHandle& app, const NoArgs&) {
  windows::show_dorvel(app);
  return ipc::success();
}

Answer dismiss_connect(AppHandle& app, const NoArgs&) {
  auto* shell = app.windows;
  if (shell != nullptr && shell->exists("connect")) {
    // The pending mark is cleared along with the hide, so no show is left waiting for a window
    // just dismissed.
    app.state.window_marks.set_show_pending("connect", false);
    shell->hide("connect");
  }
  return ipc::success();
}

constexpr ipc::Command<AppHandle> rows[] = {
    ipc::command<&preview_mode>("preview_mode"),
    ipc::command<&preview_style>("preview_style"),
    ipc::command<&reveal_dorvel>("reveal_dorvel"),
    ipc::command<&dismiss_connect>("dismiss_connect"),
};

}  // namespace

std::string preview_word(const char* value) {
  if (value == nullptr) return {};
  const std::string_view raw(value);
  // A difference from the checked text means the bytes were not valid UTF-8. A value of " Dark "
  // passes and comes out as "dark".
  if (text::valid_utf8(raw) != raw) return {};
  return text::ascii_lower(text::trim(raw));
}

std::span<const ipc::Command<AppHandle>> app_commands() { return rows; }

}  // namespace tamboa::app
