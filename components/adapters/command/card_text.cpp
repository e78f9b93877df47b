#include "adapters/command/card_text.hpp"

#include "adapters/text.hpp"

namespace tamboa::command {

std::string clip80(std::string_view s) {
  if (text::char_count(s) <= 80) return std::string(s);
  return std::string(text::clip_chars(s, 80)) + "\u2026";
}

std::optional<std::string> top_text(const json_text::Json& payload,
                                    const std::array<std::string_view, 3>& keys) {
  if (!payload.is_object()) return std::nullopt;
  for (const auto key : keys) {
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) continue;
    const auto trimmed = text::trim(it->get_ref<const std::string&>());
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace tamboa::command
