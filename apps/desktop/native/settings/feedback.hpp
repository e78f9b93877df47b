#pragma once
// Feedback from the settings page to the account service's /v1/feedback.
#include "account/account_reply.hpp"
#include "desktop/native/settings/settings_host.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::feedback {

inline constexpr std::string_view feedback_path = "/v1/feedback";
inline constexpr std::size_t text_max_chars = 2000;
inline constexpr std::size_t lang_max_chars = 16;
inline constexpr std::size_t os_max_chars = 80;
// The one fixed text the page matches for its over-the-limit message.
inline constexpr std::string_view limit_text = "limit";

// Tab, line feed and carriage return become a blank; every other character
// below U+0020 and U+007F to U+009F is removed; white space trimmed at both
// ends.
std::string sanitize_text(std::string_view text);

// NAME and VERSION_ID of an os-release file, one blank between, cleaned,
// lower-cased, cut to 80 characters and trimmed; "linux" when nothing is
// left.
std::string os_name(const std::filesystem::path& os_release);

struct FeedbackRecord {
  std::string app_version;
  std::string install_hash;
  std::string kind;
  std::string lang;
  std::string os;
  bool reply_ok = false;
  std::string text;
};

// Compact, keys in byte order; no token.
std::string feedback_body(const FeedbackRecord& record);

// The language tag cleaned and cut to 16 characters; "en" when empty.
std::string feedback_lang(std::string_view lang);

// The reply judged: none on 200; "limit" for 429 or a body whose JSON
// "code" or "error" is "limit"; the `err.save` text otherwise.
std::optional<std::string> judge_feedback_reply(const account::AccountReply& reply);

// The whole blocking job: none when the service took it, else the text
// the page gets.
std::optional<std::string> send_feedback(std::string_view kind, std::string_view text, bool reply_ok,
                                         std::string_view lang, const settings::AccountOptions& options);

}  // namespace tamboa::feedback
