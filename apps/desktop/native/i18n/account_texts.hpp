#pragma once
// Hands the native text catalogue to the account layer, which sits below
// it, so the pet's texts made there show in the user's language.
namespace tamboa::i18n {

// Once at set-up. Keys the catalogue does not hold keep the account
// layer's English words.
void install_account_texts();

}  // namespace tamboa::i18n
