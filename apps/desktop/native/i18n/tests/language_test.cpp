/*
 * Follows a language choice from its parts to the whole: the setting's spelling, the system's
 * locale names, the precedence among the locale variables, and finally the current language read
 * from a real settings file. The first tests are tables over plain functions. The later ones use
 * LocaleHome, which clears the locale variables first, so what a test sets itself decides the
 * outcome.
 */
#include "desktop/native/i18n/language.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "desktop/native/i18n/configured_language.hpp"
#include "desktop/native/i18n/current_language.hpp"
#include "desktop/native/i18n/system_language.hpp"
#include "locale_home.hpp"

namespace tamboa::i18n {
namespace {

// The blanks to trim include the ideographic space U+3000. "pt", "zh" and "de-DE" give "system"
// because a setting must be a whole code, although the same words would map as system language
// names.
TEST(NormalizeLanguage, GivesTheTableSpellingOrSystem) {
  const std::vector<std::pair<std::string, std::string_view>> rows = {
      {"ZH-tw", "zh-TW"},   {" de ", "de"},           {"\tpt-br\n", "pt-BR"}, {"zh-cn", "zh-CN"},
      {"EN", "en"},         {"\u3000ja\u3000", "ja"}, {"xx", "system"},       {"System", "system"},
      {"SYSTEM", "system"}, {"", "system"},           {"   ", "system"},      {"pt", "system"},
      {"zh", "system"},     {"de-DE", "system"},      {"d e", "system"},
  };
  for (const auto& [text, code] : rows) EXPECT_EQ(normalize_language(text), code) << "'" << text << "'";
}

// Each code must come back unchanged, which also fails if two codes differ in case alone, as the
// later one would then return the earlier.
TEST(NormalizeLanguage, KnowsEveryCodeOfTheTable) {
  for (const std::string_view code : language_codes) EXPECT_EQ(normalize_language(code), code);
}

// Covers both separators, suffixes after "." and "@", and names that must not map. "zh_SG" stays
// simplified because SG is not among the traditional subtags, and "fil-PH" is refused rather than
// read as a two-letter "fi".
TEST(MatchSystemLanguage, MapsTagsAndLocaleNames) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> rows = {
      {"fr-CA", "fr"},
      {"en-US", "en"},
      {"de-DE", "de"},
      {"sr-Latn-RS", std::nullopt},
      {"zh-Hant-HK", "zh-TW"},
      {"zh-HK", "zh-TW"},
      {"zh-MO", "zh-TW"},
      {"zh_TW.UTF-8", "zh-TW"},
      {"zh-hant", "zh-TW"},
      {"zh-Hans-HK", "zh-CN"},
      {"zh", "zh-CN"},
      {"zh_SG", "zh-CN"},
      {"pt-PT", "pt-BR"},
      {"pt_PT.UTF-8", "pt-BR"},
      {"pt_BR", "pt-BR"},
      {"fil-PH", std::nullopt},
      {"en_US.UTF-8", "en"},
      {"sr_RS@latin", std::nullopt},
      {"de_DE@euro", "de"},
      {" ja_JP.eucJP ", "ja"},
      {"UK_ua", "uk"},
      {"hi_IN", "hi"},
      {"ar", "ar"},
      {"-de", std::nullopt},
      {"_en", std::nullopt},
      {"", std::nullopt},
      {".UTF-8", std::nullopt},
      {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},
      {"sv-SE", std::nullopt},
      {"e", std::nullopt},
  };
  for (const auto& [tag, code] : rows) EXPECT_EQ(match_system_language(tag), code) << "'" << tag << "'";
}

// Each row is a full environment in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG. The process
// environment is not touched, so this test needs no fixture.
TEST(SystemLanguage, FollowsLanguageThenTheMessageLocale) {
  using E = LocaleEnvironment;
  using S = std::optional<std::string>;
  const S none;
  struct Row {
    const char* what;
    E env;
    // Nothing is a valid answer here: the fallback to English belongs to system_language, not to
    // system_language_from.
    std::optional<std::string_view> code;
  };
  // Unset and empty are told apart by `none` and S(""), and both must be skipped. In the
  // LC_MESSAGES=POSIX row the empty LC_ALL is passed over, then POSIX ends the search before
  // LANG's fr_FR is seen.
  const std::vector<Row> rows = {
      {"LANGUAGE list, first wins", E{S("de:fr"), none, none, none}, "de"},
      {"LANGUAGE before LANG", E{S("de:fr"), none, none, S("ja_JP.UTF-8")}, "de"},
      {"unmapped LANGUAGE entry skipped", E{S("sr_RS@latin:fr"), none, none, S("en_US.UTF-8")}, "fr"},
      {"empty LANGUAGE entries skipped", E{S("::nl"), none, none, none}, "nl"},
      {"LANGUAGE empty", E{S(""), none, none, S("it_IT.UTF-8")}, "it"},
      {"no LANGUAGE entry maps", E{S("xx:yy"), none, none, S("ko_KR")}, "ko"},
      {"LC_ALL=C means untranslated", E{none, S("C"), none, S("de_DE.UTF-8")}, std::nullopt},
      {"LC_ALL=C ignores LANGUAGE", E{S("de"), S("C.UTF-8"), none, none}, std::nullopt},
      {"LC_MESSAGES=POSIX", E{none, S(""), S("POSIX"), S("fr_FR")}, std::nullopt},
      {"LANG=C", E{none, none, none, S("C")}, std::nullopt},
      {"LC_ALL over the rest", E{none, S("ja_JP.UTF-8"), S("de_DE"), S("fr_FR")}, "ja"},
      {"LC_MESSAGES over LANG", E{none, none, S("ko_KR.UTF-8"), S("fr_FR")}, "ko"},
      {"empty LC_ALL does not count", E{none, S(""), none, S("vi_VN")}, "vi"},
      {"LANG traditional Chinese", E{none, none, none, S("zh_TW.UTF-8")}, "zh-TW"},
      {"LANG Serbian Latin", E{none, none, none, S("sr_RS@latin")}, std::nullopt},
      {"LANG European Portuguese", E{none, none, none, S("pt_PT.UTF-8")}, "pt-BR"},
      {"LANG unmapped", E{none, none, none, S("sv_SE.UTF-8")}, std::nullopt},
      {"nothing set", E{}, std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(system_language_from(row.env), row.code) << row.what;
}

using CurrentLanguage = testing::LocaleHome;

// LANGUAGE is set to French so that a refused setting shows: "fr" means the system was asked,
// which a plain English fallback could not prove.
TEST_F(CurrentLanguage, UsesTheSettingWhenItNamesACode) {
  ::setenv("LANGUAGE", "fr", 1);
  // The refused documents include a wrong type, a wrong nesting, a missing closing brace, a byte
  // order mark before the JSON and a NUL after it. None of them may raise an error, they just
  // count as no setting.
  const std::vector<std::pair<std::string, std::string_view>> rows = {
      {R"({"general":{"language":"ZH-tw"}})", "zh-TW"},
      {R"({"general":{"language":" de "}})", "de"},
      {R"({"general":{"language":"xx"}})", "fr"},
      {R"({"general":{"language":"System"}})", "fr"},
      {R"({"general":{"language":""}})", "fr"},
      {R"({"general":{"language":7}})", "fr"},
      {R"({"general":{"language":null}})", "fr"},
      {R"({"general":"de"})", "fr"},
      {R"({"language":"de"})", "fr"},
      {R"(["de"])", "fr"},
      {R"({"general":{"language":"de"})", "fr"},
      {"", "fr"},
      {"\xff\xfe", "fr"},
      {"\xEF\xBB\xBF" R"({"general":{"language":"de"}})", "fr"},
      {std::string(R"({"general":{"language":"de"}})") + '\0', "fr"},
      {R"({"general":{"other":1,"language":"ko"},"x":[1,2]})", "ko"},
  };
  for (const auto& [doc, code] : rows) {
    write_ui_json(doc);
    EXPECT_EQ(current_language(), code) << doc;
  }
}

// No settings file is written, so the steps change the environment alone.
TEST_F(CurrentLanguage, FollowsTheSystemWithoutASettingsFile) {
  EXPECT_EQ(configured_language(), "system");
  // The fixture has unset all four variables, which leaves the English default.
  EXPECT_EQ(current_language(), "en");
  ::setenv("LANG", "zh_TW.UTF-8", 1);
  EXPECT_EQ(current_language(), "zh-TW");
  ::setenv("LC_ALL", "C", 1);
  // LANG still says zh_TW, but LC_ALL is looked at first and its "C" means untranslated, which
  // ends in English.
  EXPECT_EQ(current_language(), "en");
}

// Guards against caching: the file changes twice and then disappears within one process, and each
// call must give the new state.
TEST_F(CurrentLanguage, ReadsTheSettingAnewEachTime) {
  choose_language("de");
  EXPECT_EQ(current_language(), "de");
  choose_language("ja");
  EXPECT_EQ(current_language(), "ja");
  std::filesystem::remove(config / "ui.json");
  EXPECT_EQ(current_language(), "en");
}

// Puts a folder and then a FIFO where the settings file belongs. The folder has to be removed
// first, since mkfifo fails on a name that exists.
TEST_F(CurrentLanguage, ASettingsFileThatIsNoRegularFileCountsAsMissing) {
  std::filesystem::create_directories(config / "ui.json");
  EXPECT_EQ(configured_language(), "system");
  std::filesystem::remove(config / "ui.json");
  // Must succeed for the next check to mean anything: with no FIFO there, a missing file would
  // give "system" as well. Opening a FIFO for reading normally waits for a writer, so a reader
  // that skips the file type test would hang here.
  ASSERT_EQ(::mkfifo((config / "ui.json").c_str(), 0600), 0);
  EXPECT_EQ(configured_language(), "system");  // and does not block
}

TEST_F(CurrentLanguage, NoConfigurationFolderFollowsTheSystem) {
  ::setenv("TAM_BOA_CONFIG_DIR", "relative/folder", 1);
  ::setenv("LANGUAGE", "uk", 1);
  // The folder variable holds a relative path and no settings were written, so the answer comes
  // from LANGUAGE.
  EXPECT_EQ(current_language(), "uk");
}

}  // namespace
}  // namespace tamboa::i18n
