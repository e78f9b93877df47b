/*
 * Sends the text of the crash file to the account service and deletes the file once the service
 * accepts it. send_pending_crash_report is a chain of early returns over the setting, the content,
 * the length, the address and the install hash, with the post at the end.
 */
#include "desktop/native/app/pending_crash_report.hpp"

#include "account/base_url.hpp"
#include "account/http/request.hpp"
#include "account/install_hash.hpp"
#include "platform/text.hpp"
#include "desktop/native/crash/crash_file.hpp"
#include "desktop/native/version/program_version.hpp"
#include "platform/posix_io.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

namespace tamboa::app {
namespace {

namespace fs = std::filesystem;

// Far above what may be sent; a larger file stays as it is.
constexpr std::size_t crash_file_limit = 1u << 20;

// The error is dropped; a file that could not be deleted is found again at the next start.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

// ordered_json keeps the keys in the order they are set, where nlohmann::json would sort them. The
// replace handler keeps dump from throwing on invalid UTF-8.
std::string crash_report_body(std::string_view version, std::string_view install_hash, std::string_view text) {
  nlohmann::ordered_json body;
  body["appVersion"] = std::string(version);
  body["installHash"] = std::string(install_hash);
  body["os"] = "linux";
  body["text"] = std::string(text);
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void send_pending_crash_report(const fs::path& config, const settings::UiSettings& settings,
                               const CrashReportOptions& options) {
  const fs::path file = config / crash_file_name;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return;
  if (!settings.general.crash_reports) {
    remove_quietly(file);
    return;
  }
  const auto read = platform::read_regular_file(file.string(), {.limit = crash_file_limit});
  // Text that valid_utf8 does not give back unchanged is left unsent, not repaired.
  if (read.error != 0 || text::valid_utf8(read.bytes) != read.bytes) return;
  const std::string_view report = text::trim(read.bytes);
  // Counted after trimming, in characters and not bytes: 2000 pass, 2001 do not, and a file
  // trimmed to nothing gives 0.
  const std::size_t chars = text::char_count(report);
  if (chars == 0 || chars > crash_report_max_chars) return;

  // An unset option falls back to the real account call, here and for the hash.
  const auto base = options.base_url ? options.base_url() : account::base_url();
  if (!base) return;
  const auto hash = options.install_hash ? options.install_hash() : account::install_hash();
  if (!hash) return;
  const auto reply = account::http::post_v1(*base, crash_report_path,
                                            crash_report_body(program_version, *hash, report), options.exchange);
  // Any other answer, or none: tried again at the next start.
  if (reply && reply->status == 200) remove_quietly(file);
}

}  // namespace tamboa::app
