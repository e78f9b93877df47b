#pragma once
// Diagnostics for a support case: diag.bin made from the newest log lines
// (redacted), its upload to the account service's /v1/diag, and opening
// the log folder.
#include "account/account_reply.hpp"
#include "desktop/native/settings/settings_host.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::diagnostics {

inline constexpr std::string_view diagnostics_path = "/v1/diag";
inline constexpr std::string_view diag_file_name = "diag.bin";
inline constexpr std::size_t diag_max_bytes = 2'000'000;
// Sent as they stand, in every language.
inline constexpr std::string_view store_missing_text = "diag_store_missing";
inline constexpr std::string_view logs_folder_failed_text = "Could not open the logs folder.";

// Key-like words, bearer tokens, long hex runs and e-mail addresses become
// "[redacted]", absolute paths "[path]"; everything else stays.
std::string redact_line(std::string_view line);

// The newest lines of dorvel.log, hooks.log and diag.log, each file under a
// heading line of its name, every line redacted; lines are dropped from the
// front of each file so the whole is at most `limit` bytes.
std::string diag_blob(const std::filesystem::path& log_folder, std::size_t limit = diag_max_bytes);

// Standard base64 with "=" padding, no line breaks.
std::string base64(std::string_view bytes);

// {"appVersion","diag","installHash","os"}, compact, in that order.
std::string diagnostics_body(std::string_view version, std::string_view diag_base64, std::string_view install_hash);

// None on 200; "diag_store_missing" when another status's body holds it;
// the `err.save` text otherwise.
std::optional<std::string> judge_diagnostics_reply(const account::AccountReply& reply);

// The blocking job of send_diagnostics: writes diag.bin in the log folder,
// reads it back and uploads it. None when the service took it.
std::optional<std::string> send_diagnostics(bool include, bool button, const settings::AccountOptions& options);

// Creates the log folder and hands it to `open_folder`; the fixed failure
// text when either fails.
std::optional<std::string> open_logs_folder(const std::function<bool(const std::filesystem::path&)>& open_folder);

}  // namespace tamboa::diagnostics
