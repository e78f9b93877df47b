/*
 * Converts the JSON questions of a tool input into card questions, keeping their order. Each
 * question needs a non-blank prompt and each option a non-blank label; elements that lack one are
 * dropped without failing the rest.
 */
#include "adapters/live/question_card.hpp"

#include "platform/text.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tamboa::live {
namespace {

using json_text::Json;

// The trimmed string member, or none when it is missing, not a string or
// blank.
std::optional<std::string> trimmed_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const auto trimmed = text::trim(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::vector<CardOption> options_of(const Json& question) {
  std::vector<CardOption> out;
  const auto it = question.find("options");
  if (it == question.end() || !it->is_array()) return out;
  for (const Json& option : *it) {
    // Tested against the options kept so far, not those read: if the first two of twelve have no
    // label, the third to the eleventh are taken.
    if (out.size() == max_question_options) break;
    if (!option.is_object()) continue;
    auto label = trimmed_member(option, "label");
    if (!label) continue;
    // Only the label is required; a missing or blank description becomes empty text.
    out.push_back({std::move(*label), trimmed_member(option, "description").value_or("")});
  }
  return out;
}

}  // namespace

std::vector<CardQuestion> question_card(const std::vector<json_text::Json>& questions) {
  std::vector<CardQuestion> out;
  for (const Json& question : questions) {
    if (!question.is_object()) continue;
    auto prompt = trimmed_member(question, "question");
    if (!prompt) continue;
    // A question with no usable options stays on the card with an empty list.
    out.push_back({std::move(*prompt), options_of(question)});
  }
  return out;
}

std::vector<CardOption> copy_options(const std::vector<CardOption>& options) { return options; }

}  // namespace tamboa::live
