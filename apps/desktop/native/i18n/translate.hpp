#pragma once
// A native text in a language, with its named placeholders filled.
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::i18n {

// Fills every "{name}" of a text.
struct Argument {
  std::string name;
  std::string value;
};
using Arguments = std::vector<Argument>;

// The text of `key` in `language` (any text: normalized first, "system"
// meaning English), else in English, else the key itself. The arguments are
// applied in order, each replacing every "{name}" left to right; a later
// one also acts on what an earlier value brought in. Placeholders without
// an argument stay. Never fails.
std::string translate(std::string_view language, std::string_view key, const Arguments& arguments = {});

// Each replacement of `translate`'s last step.
std::string fill_placeholders(std::string text, const Arguments& arguments);

// `translate` in the current language, without arguments.
std::string tr(std::string_view key);

// `translate` in the current language with one argument.
std::string translate_one(std::string_view key, std::string_view name, std::string_view value);

}  // namespace tamboa::i18n
