/*
 * Checks which error texts reach the user as they are and which are replaced by one of two general
 * sentences. A table covers the filters, their order and the exact limits in English, and a second
 * test repeats the replacements in German. LocaleHome keeps the language fixed while the filters
 * are tested.
 */
#include "desktop/native/i18n/user_error_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/native/i18n/catalogue.hpp"
#include "locale_home.hpp"

namespace tamboa::i18n {
namespace {

using UserErrorText = testing::LocaleHome;

enum class Shown { itself, folder, save };

TEST_F(UserErrorText, FiltersInTheStatedOrder) {
  const std::string sentence_180 =
      "The agent could not be reached right now because it is busy with another task, so please wait a "
      "moment and then try the same thing again from the list on the left side of the page.";
  // The length limit rows build on this sentence, so a changed wording must keep exactly 180
  // bytes.
  ASSERT_EQ(sentence_180.size(), 180u);
  // Builds texts from two-byte letters to show that the limit counts bytes, not letters: 90 of
  // them make 180 bytes and pass, 91 make 182 and do not.
  const auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Row {
    const char* what;
    std::string text;
    Shown shown;
  };
  // Rows that trip several filters show the order: the 208-byte "tam_boa/..." text is too long and
  // has a slash, yet gives the folder sentence. U+00A0 is the first character after the C1
  // controls and must pass. Some literals are split in two because a "b" right behind "\x7f" would
  // be read as another hex digit.
  const std::vector<Row> rows = {
      {"product folder name", "Could not open tam_boa settings", Shown::folder},
      {"product name in any case", "TAM_BOA was busy", Shown::folder},
      {"folder test before backslash", "C:\\Users\\me\\tam_boa\\x", Shown::folder},
      {"folder test before slash and length", "tam_boa/" + std::string(200, 'x'), Shown::folder},
      {"test folder", "The Test Folder is missing", Shown::folder},
      {"bridge, capitalized", "Bridge did not answer", Shown::save},
      {"hook inside a word", "webhooks are off", Shown::save},
      {"preview", "Preview only", Shown::save},
      {"this build", "Not in This Build", Shown::save},
      {".json", "settings.JSON is damaged", Shown::save},
      {"unsigned", "Unsigned package", Shown::save},
      {"manifest", "Bad manifest", Shown::save},
      {"backslash path", "C:\\Users\\me\\file", Shown::save},
      {"slash", "see /etc/passwd", Shown::save},
      {"a URL", "Open https://example.com", Shown::save},
      {"180 bytes pass", sentence_180, Shown::itself},
      {"181 bytes do not", sentence_180 + ".", Shown::save},
      {"90 two-byte letters pass", repeat("\xc3\xbc", 90), Shown::itself},
      {"91 do not", repeat("\xc3\xbc", 91), Shown::save},
      {"line break", "first\nsecond", Shown::save},
      {"tab", "a\tb", Shown::save},
      {"carriage return", "a\rb", Shown::save},
      {"NUL", std::string("a\0b", 3), Shown::save},
      {"DEL",
       "a\x7f"
       "b",
       Shown::save},
      {"C1 control NEL",
       "a\xc2\x85"
       "b",
       Shown::save},
      {"C1 control U+009F",
       "a\xc2\x9f"
       "b",
       Shown::save},
      {"no-break space is no control",
       "a\xc2\xa0"
       "b",
       Shown::itself},
      {"broken UTF-8",
       "a\xff"
       "b",
       Shown::save},
      {"plain sentence", "That name is taken.", Shown::itself},
      {"plain non-ASCII sentence", "Этот агент недоступен.", Shown::itself},
      {"empty", "", Shown::itself},
  };
  // With no settings file and no locale variables the current language is English, so the expected
  // sentences come from the English table.
  const std::string folder(*catalogue("en", "err.folder"));
  const std::string save(*catalogue("en", "err.save"));
  for (const Row& row : rows) {
    const std::string expected = row.shown == Shown::folder ? folder
                                 : row.shown == Shown::save ? save
                                                            : row.text;
    EXPECT_EQ(user_error_text(row.text), expected) << row.what;
  }
}

// The last text trips no filter and comes back as given. Texts that pass are not translated, so
// they must already be in the user's language.
TEST_F(UserErrorText, AnswersInTheCurrentLanguage) {
  choose_language("de");
  EXPECT_EQ(user_error_text("bridge gone"), "Das konnte nicht gespeichert werden. Versuche es erneut.");
  EXPECT_EQ(user_error_text("tam_boa"), "Dieser Ordner kann nicht verwendet werden.");
  EXPECT_EQ(user_error_text("Schon vergeben."), "Schon vergeben.");
}

}  // namespace
}  // namespace tamboa::i18n
