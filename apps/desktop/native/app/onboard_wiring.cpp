/*
 * Connects the onboarding record to the application's windows. Each seam keeps its own copy of the
 * AppHandle, and those that show, hide or start something post a job to the main thread. Two of
 * them call start_main, which starts things only once, so either may come first.
 */
#include "desktop/native/app/onboard_wiring.hpp"

#include "desktop/native/app/main_start.hpp"
#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app/window_marks.hpp"
#include "desktop/native/app_config/window_label.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "platform/runtime/runtime.hpp"

#include <string>

namespace tamboa::app {

onboard::OnboardSeams shell_onboard_seams(AppHandle app) {
  onboard::OnboardSeams seams;
  seams.show_dorvel = [app] {
    app.loop.run_on_main([app]() mutable {
      // Revealed first, so the start places the window on a display
      // instead of parking it.
      if (app.dorvel != nullptr) app.dorvel->record.revealed.store(true);
      start_main(app);
    });
  };
  seams.to_dorvel_windows = [app](std::string_view event, const std::string& payload) {
    windows::emit_to_all_dorvel_windows(app, event, payload);
  };
  seams.to_dorvel = [app](std::string_view event, const std::string& payload) {
    if (app.windows == nullptr) return;
    shell::WindowShell* shell = app.windows;
    // The event is copied into a string because the job runs later, when the caller's text may be
    // gone. The window is looked up inside the job for the same delay.
    app.loop.run_on_main([shell, event = std::string(event), payload] {
      constexpr std::string_view label = app_config::window_label::dorvel;
      if (shell->exists(label)) shell->emit(label, event, payload);
    });
  };
  seams.finish_windows = [app] {
    app.loop.run_on_main([app]() mutable {
      // Comes before the early return, so the main experience starts even when the onboarding
      // window is gone.
      start_main(app);
      constexpr std::string_view label = app_config::window_label::onboard;
      if (app.windows == nullptr || !app.windows->exists(label)) return;
      // Cleared before the hide, so the hidden window is not left marked as waiting to be shown.
      app.state.window_marks.set_show_pending(label, false);
      app.windows->hide(label);
    });
  };
  return seams;
}

void make_onboarding(AppHandle& app) {
  if (app.runtime == nullptr) return;
  // The seams copy the handle before this assignment, so their copies do not carry the new record.
  app.onboarding = new onboard::Onboarding{app.state.cards, app.runtime->blocking_executor(), shell_onboard_seams(app)};
}

}  // namespace tamboa::app
