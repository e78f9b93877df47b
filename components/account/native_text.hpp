#pragma once
// The account layer sits below the desktop's text catalogue. The desktop
// core hands its lookup in here at start-up; until it does, the English
// words are used.
#include <string>
#include <string_view>

namespace tamboa::account {

// The key's text in the current language; never fails.
using NativeTextLookup = std::string (*)(std::string_view key);

void set_native_text_lookup(NativeTextLookup lookup);

// The text that tells the user this copy cannot reach its account service.
inline constexpr std::string_view BASE_URL_TEXT_KEY = "err.accountServer";
inline constexpr std::string_view BASE_URL_TEXT_ENGLISH =
    "This copy of Tam Boa cannot reach its account service.";

// Through the installed lookup, else `english`.
std::string native_text(std::string_view key, std::string_view english);

}  // namespace tamboa::account
