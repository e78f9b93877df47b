/*
 * Turns a profile error into the one English sentence shown for its kind, adding the detail where
 * the kind has one.
 */
#include "adapters/installers/profile_error.hpp"

namespace tamboa::profile {

std::string error_text(const ProfileError& error) {
  switch (error.kind) {
    case ProfileErrorKind::not_an_object: return "settings file is not a JSON object";
    case ProfileErrorKind::changed_since_preview: return "the settings changed after the preview; look at the diff again";
    case ProfileErrorKind::refused: return "refusing to write: " + error.detail;
    case ProfileErrorKind::nothing_to_write: return "nothing to write";
    case ProfileErrorKind::no_backup: return "no Tam Boa backup was found";
    case ProfileErrorKind::file_error: return error.detail;
    case ProfileErrorKind::json_error: return "settings JSON could not be read: " + error.detail;
  }
  // Reached only by a value outside the listed kinds; the detail is then the best text there is.
  return error.detail;
}

}  // namespace tamboa::profile
