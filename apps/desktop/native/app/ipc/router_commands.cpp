/*
 * Small command bodies that act on the application directly: two return an environment variable as
 * a normalised word, the others act on the Dorvel or connect window. The window setters succeed
 * with null even when their window is missing.
 */
#include "desktop/native/app/ipc/router_commands.hpp"

#include "desktop/native/app/ipc/arguments.hpp"
#include "desktop/native/app/main_start.hpp"
#include "desktop/native/app/window_marks.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/place/dorvel_commands.hpp"
#include "platform/text.hpp"

#include <cstdlib>

namespace tamboa::ipc {

std::string preview_word(const char* value) {
  if (value == nullptr) return {};
  const std::string_view raw(value);
  // Text that valid_utf8 does not give back unchanged counts as unset. Otherwise " Wide " becomes
  // "wide".
  if (text::valid_utf8(raw) != raw) return {};
  return text::ascii_lower(text::trim(raw));
}

Answer preview_mode(Call&) { return success(preview_word(std::getenv("TAM_BOA_PREVIEW"))); }

Answer preview_style(Call&) { return success(preview_word(std::getenv("TAM_BOA_STYLE"))); }

Answer reveal_dorvel(Call& call) {
  windows::show_dorvel(call.app);
  return success();
}

Answer set_dorvel_typing(Call& call) {
  // Without a Dorvel window the argument is not even read.
  if (call.app.dorvel != nullptr) dorvel::set_dorvel_typing(*call.app.dorvel, bool_arg(call, "typing"));
  return success();
}

Answer dismiss_connect(Call& call) {
  auto* shell = call.app.windows;
  if (shell != nullptr && shell->exists(app_config::window_label::connect)) {
    windows::set_show_pending(app_config::window_label::connect, false);
    shell->hide(app_config::window_label::connect);
  }
  return success();
}

}  // namespace tamboa::ipc
