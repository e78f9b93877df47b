/*
 * Tests text lookup from the inside out: key and language fallback, the exact rules of placeholder
 * filling, nesting of finished texts, and the shorthands that read the current language. The first
 * tests pass the language in and need no environment. The last one uses LocaleHome because it goes
 * through the settings file and LANGUAGE.
 */
#include "desktop/native/i18n/translate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locale_home.hpp"

namespace tamboa::i18n {
namespace {

// "system" means English here and does not ask the session, so these rows hold on any machine. The
// Japanese row passes no arguments and keeps its "{version}" visible.
TEST(Translate, LooksTheKeyUpInTheNormalizedLanguage) {
  struct Row {
    std::string language;
    std::string key;
    Arguments arguments;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"en", "jump.done", {{"host", "wezterm"}}, "Jumped to wezterm"},
      {"de", "jump.done", {{"host", "wezterm"}}, "Zu wezterm gewechselt"},
      {" ZH-tw ", "tray.quit", {}, "結束"},
      {"system", "tray.quit", {}, "Quit"},
      {"System", "tray.quit", {}, "Quit"},
      {"xx", "tray.quit", {}, "Quit"},
      {"", "tray.quit", {}, "Quit"},
      {"pt-br", "upd.ready", {{"version", "2.1.0"}}, "A versão 2.1.0 está pronta."},
      {"fr", "bond.pair", {{"one", "A"}, {"two", "B"}}, "A et B"},
      {"ja", "upd.ready", {}, "バージョン {version} の準備ができました。"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(translate(row.language, row.key, row.arguments), row.text) << row.language << " " << row.key;
}

// The key takes the place of the missing text before filling, so a key that is itself a sentence
// with placeholders gets them filled.
TEST(Translate, AnUnknownKeyIsItsOwnText) {
  EXPECT_EQ(translate("de", "no.such"), "no.such");
  EXPECT_EQ(translate("de", "Version {v} of {n}", {{"v", "3"}, {"n", "x"}}), "Version 3 of x");
  EXPECT_EQ(translate("en", ""), "");
}

TEST(Translate, FillsPlaceholdersInOrder) {
  struct Row {
    const char* what;
    std::string text;
    Arguments arguments;
    std::string filled;
  };
  // The rows fix the results of plain, repeated replacement. In "{{a}}" the match starts at the
  // second brace, which leaves the outer pair around x. In "{a}a}" the first three characters
  // become "{a" and the rest "a}" follows, giving "{aa}".
  const std::vector<Row> rows = {
      {"every occurrence", "{a} and {a}", {{"a", "1"}}, "1 and 1"},
      {"a later argument acts on an earlier value", "{a}", {{"a", "<{b}>"}, {"b", "x"}}, "<x>"},
      {"an earlier argument does not act on a later value", "{b}", {{"a", "x"}, {"b", "{a}"}}, "{a}"},
      {"a value holding its own placeholder stays", "{a}{a}", {{"a", "{a}"}}, "{a}{a}"},
      {"no argument, placeholder stays", "{missing} {a}", {{"a", "1"}}, "{missing} 1"},
      {"doubled braces", "{{a}}", {{"a", "x"}}, "{x}"},
      {"empty value", "[{a}]", {{"a", ""}}, "[]"},
      {"longer name is another placeholder", "{aa} {a}", {{"a", "1"}}, "{aa} 1"},
      {"case matters", "{A}", {{"a", "1"}}, "{A}"},
      {"left to right, non-overlapping", "{a}a}", {{"a", "{a"}}, "{aa}"},
      {"empty name", "{}", {{"", "x"}}, "x"},
      {"no arguments", "{a}", {}, "{a}"},
  };
  for (const Row& row : rows) EXPECT_EQ(fill_placeholders(row.text, row.arguments), row.filled) << row.what;
}

// The list is finished first and then passed as a value, so its own placeholders are gone by the
// time the outer text is filled.
TEST(Translate, ANoticeBuiltFromNestedTexts) {
  const std::string items = translate("en", "bond.list", {{"rest", "a hat, a scarf"}, {"last", "a bell"}});
  EXPECT_EQ(translate("en", "bond.both", {{"name", "Mo"}, {"learned", "wave"}, {"got", items}}),
            "Mo learned to wave and got a a hat, a scarf and a bell");
}

using CurrentTexts = testing::LocaleHome;

TEST_F(CurrentTexts, FollowTheSettingAtEachLookup) {
  EXPECT_EQ(tr("tray.settings"), "Settings");
  choose_language("de");
  EXPECT_EQ(tr("tray.settings"), "Einstellungen");
  EXPECT_EQ(translate_one("jump.done", "host", "kitty"), "Zu kitty gewechselt");
  // Gives the choice back to the session. With "de" still in the file, LANGUAGE would not be
  // asked.
  choose_language("system");
  ::setenv("LANGUAGE", "ko", 1);
  EXPECT_EQ(tr("tray.settings"), "설정");
  EXPECT_EQ(tr("no.such"), "no.such");
}

}  // namespace
}  // namespace tamboa::i18n
