/*
 * Finds a text in two steps: the key's position in the shared key list, then the same position in
 * the chosen language's table. This works because every table keeps the key order; the rows that
 * pair codes with tables have their own order checked at build time.
 */
#include "desktop/native/i18n/catalogue.hpp"

#include <algorithm>

#include "desktop/native/i18n/catalogues/catalogue_table.hpp"
#include "desktop/native/i18n/language.hpp"

namespace tamboa::i18n {
namespace {

struct LanguageRow {
  std::string_view code;
  const catalogues::Table* table;
};

// In the order of `language_codes`.
constexpr std::array<LanguageRow, language_codes.size()> language_rows = {{
    {"en", &catalogues::en},       {"tr", &catalogues::tr},       {"es", &catalogues::es},
    {"pt-BR", &catalogues::pt_br}, {"fr", &catalogues::fr},       {"de", &catalogues::de},
    {"it", &catalogues::it},       {"nl", &catalogues::nl},       {"pl", &catalogues::pl},
    {"ru", &catalogues::ru},       {"uk", &catalogues::uk},       {"ar", &catalogues::ar},
    {"hi", &catalogues::hi},       {"id", &catalogues::id},       {"vi", &catalogues::vi},
    {"th", &catalogues::th},       {"ja", &catalogues::ja},       {"ko", &catalogues::ko},
    {"zh-CN", &catalogues::zh_cn}, {"zh-TW", &catalogues::zh_tw},
}};

constexpr bool rows_in_code_order() {
  for (std::size_t i = 0; i < language_rows.size(); ++i) {
    if (language_rows[i].code != language_codes[i]) return false;
  }
  return true;
}
// Adding or moving a language code without the same change to the rows stops the build here.
static_assert(rows_in_code_order());

const catalogues::Table& table_for(std::string_view code) {
  for (const LanguageRow& row : language_rows) {
    if (row.code == code) return *row.table;
  }
  return catalogues::en;
}

}  // namespace

std::optional<std::string_view> catalogue(std::string_view code, std::string_view key) {
  const auto at = std::find(catalogue_keys.begin(), catalogue_keys.end(), key);
  if (at == catalogue_keys.end()) return std::nullopt;
  // For example, menu.about is at position 1, so entry 1 of the table holds its text. An unknown
  // key has already returned, so the index is in range.
  return table_for(code)[static_cast<std::size_t>(at - catalogue_keys.begin())].text;
}

}  // namespace tamboa::i18n
