#pragma once
// The user's language as the Linux session states it.
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::i18n {

// The locale variables that name the message language; an unset variable is
// nothing.
struct LocaleEnvironment {
  std::optional<std::string> language;     // LANGUAGE, a colon list
  std::optional<std::string> lc_all;       // LC_ALL
  std::optional<std::string> lc_messages;  // LC_MESSAGES
  std::optional<std::string> lang;         // LANG
};

LocaleEnvironment locale_environment();

// The message locale is the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty. When it is "C" or "POSIX" the session asks for
// untranslated texts and LANGUAGE is ignored, as gettext does. Otherwise
// the entries of LANGUAGE, then the message locale, are tried in order; the
// first that maps gives the code. Nothing maps: nothing.
std::optional<std::string_view> system_language_from(const LocaleEnvironment& env);

// system_language_from the process environment, English when nothing maps.
std::string_view system_language();

}  // namespace tamboa::i18n
