// The account layer's texts follow the catalogue once it is handed in;
// texts the catalogue does not hold keep their English words.
#include "account/base_url.hpp"
#include "account/native_text.hpp"
#include "account/pet/saved_pet.hpp"
#include "desktop/native/i18n/account_texts.hpp"
#include "locale_home.hpp"

#include <gtest/gtest.h>

namespace tamboa::i18n {
namespace {

using AccountTexts = testing::LocaleHome;

TEST_F(AccountTexts, PetRefusalsInTheUsersLanguage) {
  install_account_texts();
  choose_language("de");
  EXPECT_EQ(account::validate_pet_choice("Clay", "x").error(), "Dieses Haustier steht nicht auf der Liste.");
  EXPECT_EQ(account::native_text("err.petBusy", "-"), "Zu viele Änderungen am Haustier. Versuch es gleich noch einmal.");
  EXPECT_EQ(account::check_base_url("http://x.example", "").error(), account::BASE_URL_TEXT_ENGLISH);
  choose_language("en");
  EXPECT_EQ(account::validate_pet_choice("clay", std::string(17, 'a')).error(),
            "The name must be 16 characters or fewer.");
  account::set_native_text_lookup(nullptr);
}

}  // namespace
}  // namespace tamboa::i18n
