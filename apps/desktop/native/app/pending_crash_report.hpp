#pragma once
// The crash report a failure left in crash.txt goes to the account service
// at the next start, once; with crash reports switched off it is deleted
// unsent.
#include "account/account_reply.hpp"
#include "account/http/exchange_options.hpp"
#include "desktop/native/settings/ui_settings.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::app {

inline constexpr std::string_view crash_report_path = "/v1/crash";
inline constexpr std::size_t crash_report_max_chars = 2000;

// The service and the client's seams; unset members take the real ones.
struct CrashReportOptions {
  std::function<account::Result<std::string>()> base_url;
  std::function<std::optional<std::string>()> install_hash;
  account::http::ExchangeOptions exchange;
};

// {"appVersion","installHash","os","text"}, compact, in that order.
std::string crash_report_body(std::string_view version, std::string_view install_hash, std::string_view text);

// Sent only when the trimmed text is 1 to 2000 characters of UTF-8; deleted
// on status 200 only. Anything else leaves the file for the next start.
// Never fails, logs nothing.
void send_pending_crash_report(const std::filesystem::path& config, const settings::UiSettings& settings,
                               const CrashReportOptions& options = {});

}  // namespace tamboa::app
