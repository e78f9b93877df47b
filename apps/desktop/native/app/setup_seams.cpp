/*
 * Supplies start-up and update code with small operations: removing marker files, logging a step,
 * starting a separate program, showing the card window and deciding a card. Errors while removing
 * a marker are dropped, while a failed start is reported as false and a card decision answers with
 * an optional error text.
 */
#include "desktop/native/app/setup_seams.hpp"

#include "desktop/native/app/road/decide.hpp"
#include "desktop/native/app/road/road.hpp"
#include "desktop/native/app_config/window_label.hpp"

#include "bridge/diag/log_writer.hpp"
#include "desktop/native/app/window_helpers.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>

extern char** environ;

namespace tamboa::app::seams {

namespace fs = std::filesystem;

bool staged_update_present(const fs::path&) { return false; }

void clear_install_on_restart(const fs::path& config) {
  std::error_code ec;
  // The error code overload does not throw, and a marker that is already missing is no error.
  fs::remove(config / "updates" / "install-on-restart", ec);
}

void take_install_deferred(const fs::path& config) {
  std::error_code ec;
  fs::remove(config / "updates" / "install-deferred", ec);
}

void keep_previous_release(const fs::path&) {}

void log_update_step(std::string_view step) { diag::append_log(diag::LogFile::dorvel, "update step=" + std::string(step)); }

bool spawn_hidden(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings, so the list must be complete first; growing it afterwards
  // could leave them dangling. Program "/bin/x" with argument "-a" gives "/bin/x", "-a" and the
  // closing null that the call requires.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own detaches the child from this program's terminal and process group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // The path is used as given, without a PATH search, and the child inherits this process's
  // environment.
  const int rc = posix_spawn(&pid, words[0].c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0;
}

void start_update_check(AppHandle) {}

std::optional<std::string> stage_install(const fs::path&, bool) { return "upd.fail"; }

std::optional<std::string> relaunch(AppHandle&) { return "upd.fail"; }

void record_day_open(const fs::path&) {}
void start_pet_sender() {}
void record_pet_event(const fs::path&, std::string_view) {}

void show_card_window(AppHandle& app) { windows::show_window(app, app_config::window_label::card); }

// The arguments are taken by value, so the coroutine owns them while it is suspended and the
// caller's copies may end.
runtime::Task<std::optional<std::string>> decide_card(AppHandle app, std::string id, std::string choice) {
  if (app.road == nullptr) co_return std::optional<std::string>("err.notReady");
  std::optional<std::string> no_message;
  auto decided = cards::decide_body(*app.road, std::move(id), std::move(choice), std::move(no_message));
  co_return co_await std::move(decided);
}

}  // namespace tamboa::app::seams
