#pragma once
// The error of every hook-profile operation: one of seven kinds, each with
// its fixed English text.
#include <string>
#include <system_error>

#include "adapters/installers/answer.hpp"

namespace tamboa::profile {

enum class ProfileErrorKind {
  not_an_object,
  changed_since_preview,
  refused,           // detail: the reason
  nothing_to_write,
  no_backup,
  file_error,        // detail: the system's description
  json_error,        // detail: the reader's description with line and column
};

struct ProfileError {
  ProfileErrorKind kind = ProfileErrorKind::file_error;
  std::string detail;

  static ProfileError refused(std::string reason) { return {ProfileErrorKind::refused, std::move(reason)}; }
  static ProfileError file(const std::error_code& ec) { return {ProfileErrorKind::file_error, ec.message()}; }
  static ProfileError file(std::string text) { return {ProfileErrorKind::file_error, std::move(text)}; }
};

template <typename T>
using ProfileResult = installers::Result<T, ProfileError>;

// "settings file is not a JSON object", "refusing to write: <reason>" and
// the other fixed texts.
std::string error_text(const ProfileError& error);

}  // namespace tamboa::profile
