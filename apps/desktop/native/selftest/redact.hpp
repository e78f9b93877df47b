#pragma once
// What a self-test report may not carry when it is shared: secrets (key-like
// words, token shapes, bearer tokens, e-mail addresses, long hexadecimal or
// base64 runs) become "[redacted]", absolute paths "[path]" unless they lie
// in the test folder, which is then shown from the folder's name on, and
// the user's login name "[redacted]" wherever it stands as a word.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::selftest {

inline constexpr std::string_view redacted_marker = "[redacted]";
inline constexpr std::string_view path_marker = "[path]";

struct ReportPrivacy {
  std::string test_folder;
  // Names of the user that are replaced wherever they stand as a word
  // (names shorter than two characters are left alone).
  std::vector<std::string> user_names;
};

// The test folder with the running user's names: the account's name, USER
// and LOGNAME.
ReportPrivacy report_privacy(const std::filesystem::path& test_folder);

std::string redact_report(std::string_view text, const ReportPrivacy& privacy);
std::string redact_report(std::string_view text, const std::filesystem::path& test_folder);

}  // namespace tamboa::selftest
