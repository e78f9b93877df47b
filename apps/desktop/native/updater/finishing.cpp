/*
 * Carries out a staged update or a rollback after the program that asked for it has ended, then
 * starts a program again. Both runs turn away a bad process id, wait for the exit, do their work
 * and end in the same relaunch step, whether the work succeeded or not. An update moves through
 * marker files in the configuration folder: success clears them, a refusal cancels the request,
 * and a failure leaves it for another start until the tries run out. The path of the ended program
 * is read before the wait, as it is the fallback when no release was switched in.
 */
#include "desktop/native/updater/finishing.hpp"

#include "bridge/diag/config_dir.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/updater/install_on_restart.hpp"
#include "desktop/native/updater/previous_release.hpp"
#include "desktop/native/updater/release_installer.hpp"
#include "desktop/native/updater/spawn_hidden.hpp"
#include "desktop/native/updater/staged_update.hpp"
#include "desktop/native/updater/update_files.hpp"
#include "desktop/native/updater/update_log.hpp"
#include "desktop/native/updater/versions.hpp"
#include "platform/text.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tamboa::updater {

namespace fs = std::filesystem;

namespace {

// Waiting for the own id would never end, since this process would be waiting for its own exit.
bool own_or_zero(std::uint32_t pid) { return pid == 0 || pid == static_cast<std::uint32_t>(::getpid()); }

// What the run did; a rollback logs no step of its own.
enum class Ran : std::uint8_t { nothing, tried, installed, rolled_back };

// The release's program after an install or a rollback; else the program
// that was running. Never a path from a file anyone may write.
void relaunch_after(const UpdateSettings& settings, const std::optional<fs::path>& ran, Ran what) {
  // A rollback counts as installed when the program is chosen, but not for the "relaunch" step in
  // the log.
  const bool installed = what == Ran::installed || what == Ran::rolled_back;
  if (what == Ran::tried || what == Ran::installed) log_step("relaunch");
  std::optional<fs::path> program;
  if (const auto root = release_root(settings.install_root); root && installed) program = current_program(*root);
  // Falls back to the program that ran before, also when an installed release gives no current
  // program. If neither is a plain file, nothing is started and the logs are still flushed.
  if (!program) program = ran;
  if (program && is_plain_file(*program)) spawn_hidden(*program, {});
  diag::flush_logs();
}

// A missing count, or one that does not parse, reads as 0 failures.
unsigned read_failures(const fs::path& config) {
  const auto t = read_text_file(update_file(config, files::install_failures));
  return t ? static_cast<unsigned>(text::parse_decimal(text::trim(*t), 1000).value_or(0)) : 0;
}

// A failed install: kept for the next start, unless it failed too often.
void install_failed(const fs::path& config, const std::string& detail) {
  append_app_log(config, "install failed: " + detail);
  // With three tries, no file gives 1 and "1" gives 2, both written back for the next start; "2"
  // gives 3, which gives up.
  const unsigned failures = read_failures(config) + 1;
  if (failures >= install_tries) {
    // The pages' queued notice would promise an install that will not come.
    append_app_log(config, "install given up after " + std::to_string(failures) + " failures");
    diag::append_log(diag::LogFile::dorvel, "update install given up after " + std::to_string(failures) + " failures");
    // The count goes too, so a later update begins again with all its tries.
    remove_if_file(update_file(config, files::install_failures));
    clear_install_on_restart(config);
    take_install_deferred(config);
    remove_if_file(update_file(config, files::announce_queued));
    return;
  }
  // `install-on-restart` is left in place on this path, which is what makes the next start try
  // again.
  write_whole(update_file(config, files::install_failures), std::to_string(failures));
  // The notice is queued only once the deferral is on disk, so the page is not told of a deferral
  // that was not recorded.
  if (write_whole(update_file(config, files::install_deferred), "1")) {
    write_whole(update_file(config, files::announce_queued), "1");
  }
}

// A package that must not be installed at all: not tried again.
void install_refused(const fs::path& config, const std::string& detail) {
  // A refusal leaves the failure count alone; dropping the restart marker is what ends the
  // attempts.
  append_app_log(config, "install refused: " + detail);
  diag::append_log(diag::LogFile::dorvel, "update refused: " + detail);
  clear_install_on_restart(config);
}

}  // namespace

std::optional<fs::path> wait_for_process(std::uint32_t pid) {
  // The descriptor stays bound to this one process, so an id reused later cannot prolong the wait.
  // Opening fails when the process is already gone, and then no path is known.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) return std::nullopt;
  std::optional<fs::path> ran;
  std::error_code ec;
  // Read before the wait, because the link can no longer be resolved once the process has ended.
  const auto exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (!ec) ran = exe;
  pollfd p{fd, POLLIN, 0};
  // The descriptor becomes readable when the process ends. There is no time limit; a signal
  // restarts the wait, and another error ends it.
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  ::close(fd);
  return ran;
}

// Each exit after the wait goes through `relaunch_after`, so the user gets a program back even
// when nothing was installed.
int finish_update(const UpdateSettings& settings, const std::optional<fs::path>& config, std::uint32_t pid) {
  if (own_or_zero(pid)) return 2;
  const auto ran = wait_for_process(pid);
  log_step("wait-for-exit");
  if (!config) {
    relaunch_after(settings, ran, Ran::nothing);
    return 0;
  }
  // A restart marker without a package has nothing to install, so it is cleared or each later
  // start would come here again.
  if (!find_staged_update(*config)) {
    clear_install_on_restart(*config);
    relaunch_after(settings, ran, Ran::nothing);
    return 0;
  }
  const auto notified = read_text_file(update_file(*config, files::notified_version));
  // The version is taken from the notified-version file, not from the package. A missing file, or
  // a version equal to the running one, skips the install.
  if (!notified || !is_newer(text::trim(*notified), settings.running_version)) {
    append_app_log(*config, "install skipped: staged version is not newer");
    clear_install_on_restart(*config);
    relaunch_after(settings, ran, Ran::nothing);
    return 0;
  }
  // The bytes are read once and checked again here; the install uses these
  // same bytes, so a file swapped after staging is never installed.
  const auto bytes = read_verified_staged(settings, *config);
  // Failed verification is a refusal and not a failed try: the same bytes would fail again.
  if (!bytes) {
    install_refused(*config, "the staged package does not verify");
    relaunch_after(settings, ran, Ran::tried);
    return 0;
  }
  const auto root = release_root(settings.install_root);
  if (!root) {
    install_failed(*config, "no data folder for the releases");
    relaunch_after(settings, ran, Ran::tried);
    return 0;
  }
  const auto result = install_package(*root, *bytes, settings.running_version);
  if (result.outcome == InstallOutcome::success) {
    if (const auto staged = find_staged_update(*config)) remove_if_file(*staged);
    remove_if_file(update_file(*config, files::install_failures));
    // An empty result means the marker is gone. Only then are the deferral and its notice dropped;
    // if the marker stays, they stay with it.
    if (!clear_install_on_restart(*config)) {
      take_install_deferred(*config);
      remove_if_file(update_file(*config, files::announce_queued));
    }
    relaunch_after(settings, ran, Ran::installed);
    return 0;
  }
  // The installer decides which kind of failure this is: a refused package is cancelled at once,
  // any other error uses up one try.
  if (result.refused) {
    install_refused(*config, result.detail);
  } else {
    install_failed(*config, result.detail);
  }
  relaunch_after(settings, ran, Ran::tried);
  return 0;
}

int finish_rollback(const UpdateSettings& settings, const std::optional<fs::path>& config, std::uint32_t pid) {
  if (own_or_zero(pid)) return 2;
  const auto ran = wait_for_process(pid);
  const auto kept = config ? read_kept_release(settings, *config) : std::nullopt;
  const auto root = release_root(settings.install_root);
  // Without a kept release or a release folder the answer is 1, yet the program that ran is still
  // started again.
  if (!kept || !root) {
    relaunch_after(settings, ran, Ran::nothing);
    return 1;
  }
  // The release that ran stays where it is; `current` is switched back.
  const auto result = install_package(*root, kept->bytes, settings.running_version, true, kept->version);
  // A failed rollback writes no markers and counts no tries, so nothing repeats it at the next
  // start.
  if (result.outcome != InstallOutcome::success) {
    diag::append_log(diag::LogFile::dorvel, "update rollback failed: " + result.detail);
    relaunch_after(settings, ran, Ran::nothing);
    return 1;
  }
  relaunch_after(settings, ran, Ran::rolled_back);
  return 0;
}

int finish_update(std::uint32_t pid) { return finish_update(built_in_settings(), diag::config_dir(), pid); }
int finish_rollback(std::uint32_t pid) { return finish_rollback(built_in_settings(), diag::config_dir(), pid); }

}  // namespace tamboa::updater
