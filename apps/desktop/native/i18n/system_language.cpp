/*
 * Reads the locale variables into a plain struct and decides the language from that struct alone,
 * so the decision can be run on made-up environments. The message locale is picked first because
 * it can switch off the LANGUAGE list.
 */
#include "desktop/native/i18n/system_language.hpp"

#include <cstdlib>

#include "platform/text.hpp"
#include "desktop/native/i18n/language.hpp"

namespace tamboa::i18n {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Returns a reference into `env`, which must therefore outlive the result. The static empty value
// gives the "none set" case something lasting to refer to.
const std::optional<std::string>& first_set(const LocaleEnvironment& env) {
  static const std::optional<std::string> none;
  for (const auto* candidate : {&env.lc_all, &env.lc_messages, &env.lang}) {
    if (candidate->has_value() && !(*candidate)->empty()) return *candidate;
  }
  return none;
}

// "C", "C.UTF-8", "POSIX" and the like.
bool is_untranslated_locale(std::string_view name) {
  name = text::trim(name);
  name = name.substr(0, name.find_first_of("@."));
  // Case counts here, and blanks and suffixes are already gone: "C.UTF-8" compares as "C".
  return name == "C" || name == "POSIX";
}

}  // namespace

LocaleEnvironment locale_environment() {
  return {variable("LANGUAGE"), variable("LC_ALL"), variable("LC_MESSAGES"), variable("LANG")};
}

std::optional<std::string_view> system_language_from(const LocaleEnvironment& env) {
  const std::optional<std::string>& messages = first_set(env);
  if (messages && is_untranslated_locale(*messages)) return std::nullopt;

  if (env.language) {
    std::string_view rest = *env.language;
    while (true) {
      const std::size_t colon = rest.find(':');
      // An empty entry maps to nothing, so "::nl" passes two empty entries before it reaches "nl".
      // For the last entry `colon` is npos and substr takes all that is left.
      if (auto code = match_system_language(rest.substr(0, colon))) return code;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  if (messages) return match_system_language(*messages);
  return std::nullopt;
}

std::string_view system_language() { return system_language_from(locale_environment()).value_or("en"); }

}  // namespace tamboa::i18n
