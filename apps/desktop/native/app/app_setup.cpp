/*
 * Runs the one-time set-up of the desktop application. setup() clears out old hook programs and
 * places the current one, then lets a pending update take over. When the update takes over, a copy
 * of this program is started to finish it, the main loop is told to quit, and set-up ends before
 * any tray or window work. Otherwise it hides windows that are not showing, makes the tray icon,
 * starts the main part and opens whatever window a first start or TAM_BOA_OPEN asks for. Update
 * state passes between runs as files under the configuration folder's "updates".
 */
#include "desktop/native/app/app_setup.hpp"

#include "adapters/installers/hook_program.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/app/dorvel_summon.hpp"
#include "desktop/native/app/exit_bookkeeping.hpp"
#include "desktop/native/app/main_start.hpp"
#include "desktop/native/app/settings_window.hpp"
#include "desktop/native/app/tray.hpp"
#include "desktop/native/app/window_helpers.hpp"
#include "desktop/native/app/window_marks.hpp"
#include "desktop/native/i18n/current_language.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/pet/pet_events.hpp"
#include "desktop/native/updater/install_on_restart.hpp"
#include "desktop/native/updater/previous_release.hpp"
#include "desktop/native/updater/spawn_hidden.hpp"
#include "desktop/native/updater/staged_update.hpp"
#include "desktop/native/updater/update_commands.hpp"
#include "desktop/native/updater/update_log.hpp"
#include "platform/files.hpp"
#include "platform/places.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace tamboa::app {


namespace fs = std::filesystem;

namespace {

// Compared with names already put in lower case, so an entry with a capital letter would never
// match.
constexpr std::array<std::string_view, 3> old_hook_names{"tamboa-hook", "tamboa-hook.exe",
                                                         "tamboa-hook-console.exe"};

// lstat looks at the link itself, so a dangling symbolic link counts as present; any lstat failure
// reads as absent.
bool exists_no_follow(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool copy_file_replacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

// Step 6; true when the staged update was handed over and set-up must end.
bool finish_staged_update(AppHandle& app, const fs::path& config) {
  // Each failure on the way returns false, and set-up then goes on as a normal start. Quitting
  // comes last, once the copy has been spawned, so a failed hand-over never leaves the user
  // without a running application.
  const auto own = platform::image_path(platform::current_process());
  if (!own) return false;
  std::error_code ec;
  fs::create_directories(config / "updates", ec);
  if (ec) return false;
  if (app.updater) updater::keep_previous_release(app.updater->settings, config);
  if (platform::write_private_file((config / "updates" / "previous-exe").string(), *own)) return false;
  const auto wait_copy = update_wait_exe(config);
  if (!copy_file_replacing(*own, wait_copy)) return false;
  fs::permissions(wait_copy, fs::perms::owner_all, fs::perm_options::replace, ec);
  updater::log_step("finish-update");
  // The copy is given this process's id, since this process is still running when the copy starts.
  if (!updater::spawn_hidden(wait_copy, {"--finish-update", std::to_string(::getpid())})) return false;
  record_exit(exit_update);
  app.loop.quit(0);
  return true;
}

// Steps 5 and 6; true when set-up must end.
bool update_housekeeping(AppHandle& app, const fs::path& config) {
  const bool restart = install_on_restart_pending(config);
  const bool deferred = install_deferred_pending(config);
  // A deferral outranks the restart mark: with both present nothing is installed on this start,
  // and the restart mark is not cleared here. A restart mark without a staged update is cleared,
  // and the start goes on.
  if (restart && !deferred) {
    if (!updater::find_staged_update(config)) {
      updater::clear_install_on_restart(config);
      return false;
    }
    return finish_staged_update(app, config);
  }
  if (deferred) updater::take_install_deferred(config);
  return false;
}

// Step 8.
void hide_waiting_windows(AppHandle& app) {
  if (!app.windows) return;
  for (const auto label : windows::secondary_windows) {
    if (!app.windows->exists(label)) continue;
    const auto visible = app.windows->is_visible(label);
    // Only a window known to be visible is left alone; one whose visibility cannot be told is
    // hidden too.
    if (visible && *visible) continue;
    app.state.window_marks.set_show_pending(label, false);
    app.windows->hide(label);
  }
}

// Step 9.
void create_tray(AppHandle& app) {
  if (!app.tray) {
    std::fprintf(stderr, "tray icon was not created: %s\n", "no tray here");
    return;
  }
  const auto menu = tray::build(app);
  const auto picture = tray_picture();
  const auto tooltip = i18n::translate(i18n::current_language(), tray::tooltip_key);
  shell::TrayHandlers handlers;
  // The handlers outlive this call, so they capture the handle by value; a copy names the same
  // shared objects.
  handlers.menu = [app](const std::string& id) mutable { tray::on_menu_event(app, id); };
  handlers.activate = [app]() mutable { windows::show_dorvel_if_hidden(app); };
  if (auto error = app.tray->create(std::string(tray::icon_id), picture, tooltip, menu, std::move(handlers))) {
    std::fprintf(stderr, "tray icon was not created: %s\n", error->c_str());
  }
}

using Opener = void (*)(AppHandle&);
struct OpenRow {
  std::string_view word;
  Opener open;
};
constexpr std::array<OpenRow, 3> open_rows{{
    {"onboard", [](AppHandle& a) { windows::open_onboard(a); }},
    {"connect", [](AppHandle& a) { settings::open_settings_at(a, std::string("Agents")); }},
    {"settings", [](AppHandle& a) { settings::open_settings_at(a, std::nullopt); }},
}};

}  // namespace

// The starting folder is depth 0, so folders down to four levels below it are searched and a fifth
// is not opened. Because of lstat, symbolic links found inside are neither followed nor removed.
void clean_old_hook_copies(const fs::path& folder, std::uint8_t depth) {
  if (depth > 4) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    const fs::path path = folder / entry->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) break;
    if (S_ISDIR(st.st_mode)) {
      clean_old_hook_copies(path, static_cast<std::uint8_t>(depth + 1));
    } else if (S_ISREG(st.st_mode)) {
      const auto lowered = text::ascii_lower(name);
      if (std::find(old_hook_names.begin(), old_hook_names.end(), lowered) != old_hook_names.end()) {
        ::unlink(path.c_str());
      }
    }
  }
  ::closedir(dir);
}

// Case and surrounding blanks do not matter: " TRUE " skips the update, while "yes" or an unset
// variable does not.
bool skip_update() {
  const char* value = std::getenv("TAM_BOA_SKIP_UPDATE");
  if (!value) return false;
  const auto word = text::ascii_lower(text::trim(value));
  return word == "1" || word == "true";
}

bool install_on_restart_pending(const fs::path& config) {
  return exists_no_follow(config / "updates" / "install-on-restart");
}

bool install_deferred_pending(const fs::path& config) {
  return exists_no_follow(config / "updates" / "install-deferred");
}

fs::path update_wait_exe(const fs::path& config) { return config / "updates" / "update-wait.exe"; }

std::string open_request() {
  const char* value = std::getenv("TAM_BOA_OPEN");
  if (!value) return {};
  return text::ascii_lower(text::trim(value));
}

void setup(AppHandle& app) {
  if (const auto base = platform::data_base()) {
    clean_old_hook_copies(*base / "TamBoa" / "bin", 0);
    clean_old_hook_copies(*base / "TamBoaTest", 0);
  }
  // The hook program beside this one is copied to the per-user place when
  // the hook commands cannot name it where it lies.
  hookbin::place_hook_program();

  const auto config = diag::config_dir();
  if (config) pet_events::record_day_open(*config);
  pet_events::start_sender();

  if (!skip_update() && config && update_housekeeping(app, *config)) return;
  // Passes the function itself rather than its answer, so the check can ask again later.
  if (!skip_update() && app.updater) updater::start_background_check(*app.updater, skip_update);

  hide_waiting_windows(app);
  create_tray(app);

  bool first_start = true;
  if (config) {
    std::error_code ec;
    // No configuration folder, a missing ui.json or an error while looking all count as a first
    // start.
    first_start = !fs::exists(*config / "ui.json", ec) || ec;
  }
  const auto open = open_request();

  start_main(app);
  if (first_start) windows::open_onboard(app);
  // Independent of the first start: a first start with TAM_BOA_OPEN=settings opens both onboarding
  // and settings. An unset or unknown word matches no row.
  for (const auto& row : open_rows) {
    if (row.word == open) row.open(app);
  }
}

}  // namespace tamboa::app
