#pragma once
// The languages the native texts come in, and how a setting or a system
// language name turns into one of them.
#include <array>
#include <optional>
#include <string_view>

namespace tamboa::i18n {

// In the order a setting is matched against; the catalogues follow it too.
inline constexpr std::array<std::string_view, 20> language_codes = {
    "en", "tr", "es", "pt-BR", "fr", "de", "it", "nl", "pl",    "ru",
    "uk", "ar", "hi", "id",    "vi", "th", "ja", "ko", "zh-CN", "zh-TW",
};

// The setting's word for "follow the system".
inline constexpr std::string_view system_word = "system";

// A code of the table, spelled as there, or `system_word` for an empty,
// "system" or unknown setting. Blanks around the text and ASCII case do not
// count.
std::string_view normalize_language(std::string_view text);

// Maps a system language name ("fr-CA", "zh-Hant-HK", "pt_BR.UTF-8",
// "sr_RS@latin") to a code of the table, or nothing.
std::optional<std::string_view> match_system_language(std::string_view tag);

}  // namespace tamboa::i18n
