#include "desktop/native/app/pet_wiring.hpp"

#include "desktop/native/app/window_helpers.hpp"

#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/i18n/account_texts.hpp"
#include "platform/runtime/runtime.hpp"

#include <optional>

namespace tamboa::app {

void make_pet_record(AppHandle& app) {
  i18n::install_account_texts();
  if (app.runtime == nullptr) return;
  app.pet = new pet::PetRecord{app.runtime->blocking_executor(),
                               [app](std::string_view event, const std::string& payload) {
                                 windows::emit_to_all_dorvel_windows(app, event, payload);
                               },
                               {}};
}

}  // namespace tamboa::app
