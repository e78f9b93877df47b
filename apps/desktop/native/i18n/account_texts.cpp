/*
 * Installs the lookup function through which the account layer gets its texts from the native
 * catalogue.
 */
#include "desktop/native/i18n/account_texts.hpp"

#include "account/native_text.hpp"
#include "desktop/native/i18n/catalogue.hpp"
#include "desktop/native/i18n/translate.hpp"

namespace tamboa::i18n {
namespace {

std::string account_text(std::string_view key) {
  // All languages share one key list, so asking the English table tells whether the key exists at
  // all.
  if (key == account::BASE_URL_TEXT_KEY && !catalogue("en", key)) return std::string(account::BASE_URL_TEXT_ENGLISH);
  return tr(key);
}

}  // namespace

void install_account_texts() { account::set_native_text_lookup(&account_text); }

}  // namespace tamboa::i18n
