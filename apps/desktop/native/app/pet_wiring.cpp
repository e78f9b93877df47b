#include "desktop/native/app/pet_wiring.hpp"

#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/i18n/account_texts.hpp"
#include "platform/runtime/runtime.hpp"

#include <optional>

namespace tamboa::app {

void emit_to_all_dorvel_windows(AppHandle app, std::string_view event, const std::string& payload) {
  if (app.windows == nullptr) return;
  std::optional<std::string> creating;
  if (app.dorvel != nullptr) creating = app.dorvel->record.mirror_being_created.get();
  shell::WindowShell* windows = app.windows;
  app.loop.run_on_main([windows, creating, event = std::string(event), payload] {
    for (const std::string_view label : app_config::window_label::dorvel_windows) {
      if (creating && *creating == label) continue;
      if (windows->exists(label)) windows->emit(label, event, payload);
    }
  });
}

void make_pet_record(AppHandle& app) {
  i18n::install_account_texts();
  if (app.runtime == nullptr) return;
  app.pet = new pet::PetRecord{app.runtime->blocking_executor(),
                               [app](std::string_view event, const std::string& payload) {
                                 emit_to_all_dorvel_windows(app, event, payload);
                               },
                               {}};
}

}  // namespace tamboa::app
