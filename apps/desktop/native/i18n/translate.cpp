/*
 * Finds a text by language and key and fills in its placeholders. The shorthands resolve the
 * current language on each call and hand it to `translate`, so a changed setting shows at the next
 * lookup with nothing to refresh.
 */
#include "desktop/native/i18n/translate.hpp"

#include "desktop/native/i18n/catalogue.hpp"
#include "desktop/native/i18n/current_language.hpp"
#include "desktop/native/i18n/language.hpp"

namespace tamboa::i18n {

std::string fill_placeholders(std::string text, const Arguments& arguments) {
  for (const Argument& argument : arguments) {
    const std::string placeholder = "{" + argument.name + "}";
    std::string out;
    std::size_t from = 0;
    // Searches `text` and writes to `out`, so an inserted value is not searched again for the same
    // name: "{a}{a}" with a = "{a}" ends after two replacements.
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, from)) {
      out.append(text, from, at - from);
      out += argument.value;
      from = at + placeholder.size();
    }
    out.append(text, from);
    text = std::move(out);
  }
  return text;
}

std::string translate(std::string_view language, std::string_view key, const Arguments& arguments) {
  std::string_view code = normalize_language(language);
  if (code == system_word) code = "en";
  const std::optional<std::string_view> found = catalogue(code, key);
  // An unknown code already gives English inside `catalogue`. This second lookup is for a key the
  // chosen language does not have.
  const std::optional<std::string_view> text = found ? found : catalogue("en", key);
  return fill_placeholders(std::string(text.value_or(key)), arguments);
}

std::string tr(std::string_view key) { return translate(current_language(), key); }

std::string translate_one(std::string_view key, std::string_view name, std::string_view value) {
  return translate(current_language(), key, {{std::string(name), std::string(value)}});
}

}  // namespace tamboa::i18n
