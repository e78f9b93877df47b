/*
 * Turns free text into one of the fixed language codes by two routes. A setting has to equal a
 * whole code, apart from ASCII case and surrounding blanks, while a system locale name is cut into
 * subtags and mapped by its first one. Both routes return views of string literals, so a result
 * stays valid after the argument is gone.
 */
#include "desktop/native/i18n/language.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace tamboa::i18n {
namespace {

struct PrimaryRow {
  std::string_view primary;  // lower case, two letters
  std::string_view code;
};

// "pt" and "zh" lead to regional codes because the table has no bare ones. The "zh" row is the
// simplified default, which match_system_language overrides for traditional tags.
constexpr std::array<PrimaryRow, 19> primary_rows = {{
    {"ar", "ar"}, {"de", "de"}, {"en", "en"}, {"es", "es"},    {"fr", "fr"},    {"it", "it"}, {"ja", "ja"},
    {"ko", "ko"}, {"nl", "nl"}, {"pl", "pl"}, {"ru", "ru"},    {"th", "th"},    {"tr", "tr"}, {"id", "id"},
    {"uk", "uk"}, {"vi", "vi"}, {"hi", "hi"}, {"pt", "pt-BR"}, {"zh", "zh-CN"},
}};

// Second subtags (upper case) that mean traditional characters.
constexpr std::array<std::string_view, 4> traditional_chinese = {"HANT", "TW", "HK", "MO"};

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return text::ascii_lower(a) == text::ascii_lower(b);
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_separator(char c) { return c == '-' || c == '_'; }

}  // namespace

// The word "system" needs no test of its own: it equals no code and falls through to the last
// return.
std::string_view normalize_language(std::string_view text) {
  const std::string_view setting = text::trim(text);
  if (setting.empty()) return system_word;
  for (const std::string_view code : language_codes) {
    if (equals_ignoring_ascii_case(setting, code)) return code;
  }
  return system_word;
}

std::optional<std::string_view> match_system_language(std::string_view tag) {
  std::string_view name = text::trim(tag);
  // Drops encoding and modifier, so "pt_BR.UTF-8" becomes "pt_BR". Without either mark the search
  // gives npos and the whole name stays.
  name = text::trim(name.substr(0, name.find_first_of("@.")));
  if (name.empty() || is_separator(name.front())) return std::nullopt;

  const auto first = std::find_if(name.begin(), name.end(), is_separator);
  const std::string primary = text::ascii_lower(std::string_view(name.begin(), first));
  std::string second;
  if (first != name.end()) {
    const auto after = first + 1;
    // The script subtag wins over a region behind it: "zh-Hans-HK" yields "HANS" here, so the HK
    // is not looked at and the result is zh-CN.
    second = ascii_upper(std::string_view(after, std::find_if(after, name.end(), is_separator)));
  }
  if (primary.size() != 2) return std::nullopt;

  const auto row = std::find_if(primary_rows.begin(), primary_rows.end(),
                                [&](const PrimaryRow& r) { return r.primary == primary; });
  if (row == primary_rows.end()) return std::nullopt;
  if (primary == "zh" && std::find(traditional_chinese.begin(), traditional_chinese.end(), second) !=
                             traditional_chinese.end()) {
    return "zh-TW";
  }
  return row->code;
}

}  // namespace tamboa::i18n
