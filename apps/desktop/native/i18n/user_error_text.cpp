#include "desktop/native/i18n/user_error_text.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "platform/text.hpp"
#include "desktop/native/i18n/current_language.hpp"
#include "desktop/native/i18n/translate.hpp"

namespace tamboa::i18n {
namespace {

// Words that point at a place of the program's own; tested first.
constexpr std::array<std::string_view, 2> folder_words = {"tam_boa", "test folder"};

// Words of the program's inner workings, in the order they are tested.
constexpr std::array<std::string_view, 7> inner_words = {
    "bridge", "hook", "preview", "this build", ".json", "unsigned", "manifest",
};

constexpr std::size_t longest_shown = 180;  // bytes

bool holds_any(std::string_view lowered, std::span<const std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return lowered.find(w) != std::string_view::npos; });
}

// U+0000 to U+001F and U+007F to U+009F; the C1 range is C2 80 to C2 9F in
// UTF-8.
bool holds_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string in_current_language(std::string_view key) { return translate(current_language(), key); }

}  // namespace

std::string user_error_text(std::string_view text) {
  const std::string lowered = text::ascii_lower(text);
  if (holds_any(lowered, folder_words)) return in_current_language("err.folder");
  if (holds_any(lowered, inner_words) || text.find('\\') != std::string_view::npos) {
    return in_current_language("err.save");
  }
  if (text.find('/') != std::string_view::npos || text.size() > longest_shown) {
    return in_current_language("err.save");
  }
  // Broken UTF-8 is no sentence for the user, and the page's JSON cannot
  // carry it.
  if (holds_control(text) || text::valid_utf8(text) != text) return in_current_language("err.save");
  return std::string(text);
}

}  // namespace tamboa::i18n
