#include "desktop/native/app/run.hpp"

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/app/app_build.hpp"
#include "desktop/native/app/app_handle.hpp"
#include "desktop/native/app/app_setup.hpp"
#include "desktop/native/app/ipc/router.hpp"
#include "desktop/native/app/onboard_wiring.hpp"
#include "desktop/native/i18n/system_language.hpp"
#include "desktop/native/app/pet_wiring.hpp"
#include "desktop/native/app/usage_wiring.hpp"
#include "desktop/native/app/card_wiring.hpp"
#include "desktop/native/app/exit_bookkeeping.hpp"
#include "desktop/native/app/own_thread.hpp"
#include "desktop/native/app/road_wiring.hpp"
#include "desktop/native/app/second_start.hpp"
#include "desktop/native/app/settings_wiring.hpp"
#include "desktop/native/app/updater_wiring.hpp"
#include "desktop/native/app/relay_wiring.hpp"
#include "desktop/native/app/shortcuts.hpp"
#include "desktop/native/app/startup_bookkeeping.hpp"
#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app/window_records.hpp"
#include "desktop/native/app_config/app_config.hpp"
#include "desktop/native/crash/panic_hook.hpp"
#include "desktop/native/dorvel/dorvel_shell.hpp"
#include "desktop/native/dorvel/dorvel_state.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "desktop/native/pet/pet_record.hpp"
#include "desktop/native/sound/cue_player.hpp"
#include "desktop/native/jump/jump_commands.hpp"
#include "desktop/native/version/program_version.hpp"
#include "platform/open_file_limit.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/gtk/gtk_main_loop.hpp"
#include "platform/shell/gtk/gtk_tray_shell.hpp"
#include "platform/shell/gtk/gtk_window_shell.hpp"
#include "platform/shell/gtk/x11_screen_shell.hpp"
#include "platform/shell/gtk/x11_key_grabs.hpp"
#include "platform/shell/log_filter.hpp"
#include "platform/single_instance.hpp"

#ifdef TAMBOA_EMBEDDED_WEB
#include "desktop/native/assets/embedded/embedded.hpp"
#endif

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;

// How long a second start tries to reach the running copy.
constexpr std::chrono::milliseconds hand_over_limit{5000};

[[noreturn]] void end_process(int code) {
  diag::flush_logs();
  // Other threads (the log writer, GLib's) are still running; leave
  // without tearing them down.
  std::_Exit(code);
}

// The windows' records and policy over the embedded web pages (none in a
// build without them).
app_config::AppConfig build_configuration() {
#ifdef TAMBOA_EMBEDDED_WEB
  return app_config::build(assets::embedded_table(), assets::embedded_script_hashes());
#else
  return app_config::build({}, {});
#endif
}

std::string working_folder() {
  std::error_code ec;
  const auto here = fs::current_path(ec);
  return ec ? std::string() : here.string();
}

// A second start ends here after handing its arguments to the running copy.
std::unique_ptr<platform::SingleInstance> claim_instance(const std::optional<fs::path>& config,
                                                         const std::vector<std::string>& args) {
  const char* override_dir = std::getenv("TAM_BOA_CONFIG_DIR");
  if (override_dir != nullptr && diag::is_drive_f_path(std::string_view(override_dir))) return nullptr;
  const auto folder = platform::instance_folder(config ? std::optional(config->string()) : std::nullopt);
  if (!folder) return nullptr;
  auto instance = std::make_unique<platform::SingleInstance>(*folder, std::string(instance_name));
  if (instance->role() == platform::SingleInstance::Role::other_copy) {
    record_exit(exit_single_instance);
    platform::hand_over(*folder, std::string(instance_name), {working_folder(), args}, hand_over_limit);
    end_process(0);
  }
  return instance;
}

}  // namespace

void run(const std::vector<std::string>& args) { run(args, RunHooks{}); }

void run(const std::vector<std::string>& args, const RunHooks& hooks) {
  shell::gtk::hold_stop_signals();
  install_panic_hook();
  // The bridge holds a socket per waiting hook; when the limit cannot move,
  // it runs within the one it has.
  (void)platform::raise_open_file_limit();
  const auto config = diag::config_dir();
  // Before run-open is looked at: a second start must not take the running
  // copy's marker for a run that did not end.
  auto instance = claim_instance(config, args);

  if (config) {
    check_previous_run(*config);
    mark_run_open(*config);
    note_version_start(*config, program_version);
  }
  log_start_parent();

  shell::gtk::install_log_writer(shell::log_filter_from(std::getenv(shell::log_filter_variable)),
                                 shell::log_colours(std::getenv("NO_COLOR")));

  // A name two subsystems both declare would leave one command unreachable.
  if (auto repeated = ipc::repeated_name(ipc::program_routes())) fatal("Tam Boa failed to start: " + *repeated);

  // Made before any window, command, handler or task that reaches it.
  AppState state;

  app_config::AppConfig config_record;
  if (!run_on_own_thread(configuration_stack, [&config_record] { config_record = build_configuration(); })) {
    fatal("Tam Boa failed to start: the configuration thread did not start");
  }

  auto started = shell::gtk::start_main_loop();
  if (!started.loop) fatal("Tam Boa failed to start: " + started.error);
  // The shell, the runtime and the configuration outlive the loop: the
  // process ends without tearing them down.
  // The pages' own "same as the system" follows the session as the native
  // texts do.
  shell::gtk::set_page_languages({std::string(i18n::system_language())});
  auto* windows = shell::gtk::make_window_shell().release();
  auto* tasks = new runtime::Runtime();
  tasks->start();
  AppHandle app{*started.loop, state, windows, tasks, &config_record};
  // The Dorvel window's side holds its record, which the road reaches too.
  auto* screen = shell::gtk::make_screen_shell(*windows).release();
  auto* dorvel = new place::DorvelShell{*started.loop, *windows, *screen, {}};
  app.dorvel = dorvel;
  // Cue threads may outlive any caller; the player lives as long as the process.
  app.sound = new sound::CuePlayer();
  app.jump = new jump::Jumper{screen->top_windows(), tasks->blocking_executor(), {}};
  make_road(app);
  make_connection(app);
  make_selftest(app);
  make_pet_record(app);
  make_usage_record(app);
  make_card_record(app);
  app.tray = shell::gtk::make_tray_shell().release();
  app.keys = shell::gtk::make_key_grabs().release();
  // With the tray, before the handlers keep copies of the handle: the
  // copies name the record.
  make_settings(app);
  {
    std::vector<std::string> started_with{"tam-boa-desktop"};
    started_with.insert(started_with.end(), args.begin(), args.end());
    make_updater(app, std::move(started_with));
  }
  make_relay(app);
  shortcuts::install_handler(app);
  // A bounds request runs as a task; the windows are hidden on the main
  // thread.
  dorvel->seams.hide_secondary_windows = [app] {
    app.loop.run_on_main([app]() mutable { windows::hide_secondary_windows(app); });
  };
  dorvel->tasks = tasks->executor();
  dorvel->blocking = tasks->blocking_executor();
  dorvel->seams.record_quest = [app](std::string_view quest) {
    const auto folder = diag::config_dir();
    if (!folder) return;
    pet_events::record(*folder, quest);
    pet_events::start_sender(*folder, app.pet != nullptr ? app.pet->access : account::PetAccess{});
  };
  dorvel->seams.dorvel_record = [app]() -> std::optional<shell::WindowRecord> {
    if (app.config == nullptr) return std::nullopt;
    for (const app_config::WindowSpec& spec : app.config->windows) {
      if (spec.label == app_config::window_label::dorvel) {
        return window_record(spec, shell::PageOrigin{}, app.config->default_window_icon_png);
      }
    }
    return std::nullopt;
  };
  // Its seams start the main experience, so they copy the handle whole.
  make_onboarding(app);
  install_shell_handlers(app);
  create_windows(app);

  if (instance) {
    instance->serve([&app](platform::HandOver what) {
      app.loop.run_on_main([&app, what = std::move(what)] {
        single_instance_callback(app, what.args, what.working_folder);
      });
    });
  }
  if (hooks.before_setup) hooks.before_setup(app);
  setup(app);
  if (hooks.after_setup) hooks.after_setup(app);

  const int code = app.loop.run();
  instance.reset();
  if (config) clear_run_open(*config);
  end_process(code);
}

}  // namespace tamboa::app
