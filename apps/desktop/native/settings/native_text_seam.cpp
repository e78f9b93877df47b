/*
 * Answers text keys and language tags by walking small constant tables, without any state. Input
 * that matches no row still gets an answer, so callers have no failure to handle.
 */
#include "desktop/native/settings/native_text_seam.hpp"

#include <array>

#include "adapters/text.hpp"

namespace tamboa::i18n_seam {
namespace {

struct TextRow {
  std::string_view key;
  std::string_view english;
};
constexpr TextRow english_texts[] = {
    {"err.settingsSave", "Settings could not be saved."},
    {"err.permissionSave", "That permission could not be saved."},
    {"err.permissionMissing", "That permission is not on the list."},
    {"err.background", "The background task stopped."},
};

constexpr std::array<std::string_view, 20> language_codes = {
    "en", "tr", "es", "pt-BR", "fr", "de", "it", "nl", "pl", "ru",
    "uk", "ar", "hi", "id", "vi", "th", "ja", "ko", "zh-CN", "zh-TW",
};

}  // namespace

std::string tr(std::string_view key) {
  for (const auto& row : english_texts) {
    if (row.key == key) return std::string(row.english);
  }
  return std::string(key);
}

std::string normalize_language(std::string_view text) {
  // " PT-br " folds to "pt-br" and comes back as "pt-BR". Whole codes are compared, so "en-US"
  // matches nothing and gives "system".
  const std::string folded = text::ascii_lower(text::trim(text));
  for (std::string_view code : language_codes) {
    if (text::ascii_lower(code) == folded) return std::string(code);
  }
  return "system";
}

}  // namespace tamboa::i18n_seam
