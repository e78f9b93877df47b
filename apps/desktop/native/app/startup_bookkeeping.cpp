/*
 * Keeps small marker files that let one start learn how the last one ended and which version ran.
 * check_previous_run has to come before mark_run_open, because it would otherwise find the marker
 * of the current run. clear_run_open removes that marker at the end, so one found at a start means
 * the end was not reached.
 */
#include "desktop/native/app/startup_bookkeeping.hpp"

#include "platform/text.hpp"
#include "bridge/diag/log_writer.hpp"
#include "desktop/native/crash/crash_file.hpp"
#include "desktop/native/crash/crash_report.hpp"
#include "desktop/native/hook_mode/run.hpp"
#include "platform/files.hpp"
#include "platform/posix_io.hpp"
#include "platform/process.hpp"

#include <system_error>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t version_file_limit = 4096;

}  // namespace

void check_previous_run(const fs::path& config) {
  std::error_code ec;
  const fs::path marker = config / run_open_file;
  // The link itself is examined, so a dangling link also counts as a marker and is removed.
  if (!fs::exists(fs::symlink_status(marker, ec))) return;
  fs::remove(marker, ec);
  // An existing crash file is kept, not overwritten by the vaguer report.
  if (fs::exists(fs::symlink_status(config / crash_file_name, ec))) return;
  write_crash_file(config, crash_report("run", 0, "previous-run-ended", true));
}

void mark_run_open(const fs::path& config) {
  if (platform::create_private_dirs(config.string())) return;
  platform::write_private_file((config / run_open_file).string(), "1");
}

void clear_run_open(const fs::path& config) {
  std::error_code ec;
  fs::remove(config / run_open_file, ec);
}

void note_version_start(const fs::path& config, std::string_view version) {
  const fs::path updates = config / "updates";
  const fs::path file = updates / started_version_file;
  const auto read = platform::read_regular_file(file.string(), {.limit = version_file_limit, .follow_link = false, .own_user_only = false});
  // A missing or unreadable file reads as empty and so counts as a first start.
  const std::string stored = read.error == 0 ? std::string(text::trim(read.bytes)) : std::string();
  if (stored == version) return;
  // Logged before the write, so if the write fails the next start logs it again.
  diag::append_log(diag::LogFile::dorvel, "update step=first-start");
  if (platform::create_private_dirs(updates.string())) return;
  platform::write_private_file(file.string(), version);
}

std::string parent_name(const std::optional<std::string>& parent_image) {
  if (!parent_image) return "none";
  return hook_mode::caller_line_name(text::trim(*parent_image));
}

void log_start_parent() {
  std::optional<std::string> image;
  if (const auto parent = platform::parent_process(platform::current_process())) {
    image = platform::image_path(*parent);
  }
  diag::append_log(diag::LogFile::dorvel, "start parent=" + parent_name(image));
}

}  // namespace tamboa::app
