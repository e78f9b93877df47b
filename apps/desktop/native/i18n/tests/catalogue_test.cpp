/*
 * Checks the catalogue as data: each language must hold each key, with the placeholders of the
 * English text and without stray braces, control characters or broken UTF-8. Further tests pin the
 * key families, the placeholder names and the choice of table. The loops run over `language_codes`
 * and `catalogue_keys`, so a new language or key is covered as soon as it is listed there.
 */
#include "desktop/native/i18n/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/text.hpp"
#include "desktop/native/i18n/language.hpp"

namespace tamboa::i18n {
namespace {

// Sorted, because a translation may put its placeholders in another order than English. Repeats
// are kept, so using a placeholder twice where English has it once makes the lists differ.
std::vector<std::string> placeholders(std::string_view text) {
  static const std::regex placeholder(R"(\{[A-Za-z]+\})");
  std::vector<std::string> found;
  const std::string s(text);
  for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Decodes whole characters, since a byte from 0x80 to 0x9F is also an ordinary continuation byte
// in UTF-8 and must not count as a control by itself.
bool holds_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = text::next_char(text, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

TEST(Catalogue, EveryLanguageHoldsEveryKeyWithTheEnglishPlaceholders) {
  for (const std::string_view code : language_codes) {
    for (const std::string_view key : catalogue_keys) {
      const auto text = catalogue(code, key);
      // Stops the test on a missing text, because the checks below dereference it.
      ASSERT_TRUE(text.has_value()) << code << " " << key;
      EXPECT_FALSE(text::is_blank(*text)) << code << " " << key;
      EXPECT_EQ(placeholders(*text), placeholders(*catalogue("en", key)))
          << code << " " << key << ": " << *text;
      EXPECT_EQ(text::valid_utf8(*text), *text) << code << " " << key;
      EXPECT_FALSE(holds_control(*text)) << code << " " << key;
      // A brace that is not part of a placeholder would be a typo.
      std::string rest(*text);
      // Takes out one occurrence per entry found. Repeats are listed separately, so each is
      // removed and any brace left over lies outside a placeholder.
      for (const std::string& p : placeholders(*text)) rest.erase(rest.find(p), p.size());
      EXPECT_EQ(rest.find_first_of("{}"), std::string::npos) << code << " " << key << ": " << *text;
    }
  }
}

// Adding or removing a key in one of these families means changing its count here too.
TEST(Catalogue, KeysAreUniqueAndFamiliesHaveTheirSizes) {
  std::vector<std::string_view> keys(catalogue_keys.begin(), catalogue_keys.end());
  std::sort(keys.begin(), keys.end());
  // Sorting has put equal keys side by side, so one pass over neighbours finds a duplicate.
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());

  const std::vector<std::pair<std::string_view, int>> families = {
      {"tray.", 8},    {"menu.", 1}, {"err.", 40},     {"upd.", 6},    {"card.", 12}, {"note.", 2},
      {"connect.", 5}, {"jump.", 3}, {"selftest.", 7}, {"detect.", 1}, {"bond.", 6},
  };
  for (const auto& [family, size] : families) {
    EXPECT_EQ(
        std::count_if(keys.begin(), keys.end(), [&](std::string_view k) { return k.starts_with(family); }),
        size)
        << family;
  }
}

TEST(Catalogue, PlaceholdersAreTheOnesTheCallersFill) {
  struct Row {
    std::string_view key;
    std::vector<std::string> placeholders;
  };
  // The expected names stand in alphabetical order because placeholders() sorts what it finds:
  // "{got}" comes before "{learned}" whatever the sentence says.
  const std::vector<Row> rows = {
      {"upd.ready", {"{version}"}},
      {"upd.available", {"{version}"}},
      {"upd.downloadFail", {"{version}"}},
      {"jump.done", {"{host}"}},
      {"bond.yourPet", {}},
      {"bond.learned", {"{learned}", "{name}"}},
      {"bond.got", {"{got}", "{name}"}},
      {"bond.both", {"{got}", "{learned}", "{name}"}},
      {"bond.pair", {"{one}", "{two}"}},
      {"bond.list", {"{last}", "{rest}"}},
  };
  for (const Row& row : rows) EXPECT_EQ(placeholders(*catalogue("en", row.key)), row.placeholders) << row.key;

  const std::vector<std::string> card_names = {"{hours}", "{requests}", "{tokens}"};
  // Sweeps all keys for placeholders outside the list above. A "card." text may use any of the
  // three card names, an "upd." text may have exactly one "{version}" or none, and "bond." keys
  // are passed over here. Apart from "jump.done", other keys must have no placeholder.
  for (const std::string_view key : catalogue_keys) {
    const auto found = placeholders(*catalogue("en", key));
    if (key.starts_with("card.")) {
      for (const std::string& p : found)
        EXPECT_NE(std::find(card_names.begin(), card_names.end(), p), card_names.end()) << key;
    } else if (!key.starts_with("bond.") && !(key.starts_with("upd.") && found == std::vector<std::string>{"{version}"}) &&
               key != "jump.done") {
      EXPECT_TRUE(found.empty()) << key;
    }
  }
}

TEST(Catalogue, ChoosesTheTableByExactCodeAndEnglishOtherwise) {
  const std::string_view english = *catalogue("en", "tray.quit");
  EXPECT_EQ(english, "Quit");
  EXPECT_EQ(*catalogue("de", "tray.quit"), "Beenden");
  EXPECT_EQ(*catalogue("zh-TW", "tray.quit"), "結束");
  EXPECT_EQ(*catalogue("pt-BR", "tray.quit"), "Sair");
  // The lookup itself does not normalize: wrong case, a leading blank or a bare "pt" each give the
  // English text. Callers have to pass a code spelled as in the table.
  for (const char* other : {"DE", "zh-tw", "pt", "system", "", " de", "xx"}) {
    EXPECT_EQ(*catalogue(other, "tray.quit"), english) << other;
  }
  // An unknown key gives nothing even in a known language, and keys are matched with their case.
  // The fallback to English is for the code, not for the key.
  EXPECT_EQ(catalogue("de", "no.such"), std::nullopt);
  EXPECT_EQ(catalogue("de", "TRAY.QUIT"), std::nullopt);
  EXPECT_EQ(catalogue("en", ""), std::nullopt);
}

// Starts at 1 because English is the first code and is what "err.save" is compared with. The inner
// loop starts at i + 1, so each pair of the other 19 languages is compared once, 171 pairs in all.
TEST(Catalogue, EachLanguageIsItsOwnTable) {
  // A table pasted twice would give two languages the same error texts.
  for (std::size_t i = 1; i < language_codes.size(); ++i) {
    EXPECT_NE(*catalogue(language_codes[i], "err.save"), *catalogue("en", "err.save")) << language_codes[i];
    for (std::size_t j = i + 1; j < language_codes.size(); ++j) {
      EXPECT_NE(*catalogue(language_codes[i], "err.accountSave"),
                *catalogue(language_codes[j], "err.accountSave"))
          << language_codes[i] << " " << language_codes[j];
    }
  }
}

}  // namespace
}  // namespace tamboa::i18n
