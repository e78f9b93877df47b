#pragma once
// Stand-ins for the native text catalogue until it is part of the desktop
// program: the English texts of the keys these files answer with, and the
// language normalisation. Replace both bodies with the catalogue's own
// i18n::tr and i18n::normalize_language once it links here.
#include <string>
#include <string_view>

namespace tamboa::i18n_seam {

// The key's text in the current language; the key itself when unknown.
std::string tr(std::string_view key);

// "system" or one of the 20 catalogue codes in the catalogue's spelling.
std::string normalize_language(std::string_view text);

}  // namespace tamboa::i18n_seam
