/*
 * Picks the language for texts: the user's normalized choice wins, and the system's language is
 * asked only when that choice is the system word.
 */
#include "desktop/native/i18n/current_language.hpp"

#include "desktop/native/i18n/configured_language.hpp"
#include "desktop/native/i18n/language.hpp"
#include "desktop/native/i18n/system_language.hpp"

namespace tamboa::i18n {

std::string_view current_language() {
  const std::string_view chosen = normalize_language(configured_language());
  if (chosen != system_word) return chosen;
  return system_language();
}

}  // namespace tamboa::i18n
