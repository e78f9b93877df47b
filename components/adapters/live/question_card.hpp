#pragma once
// Questions and options of a question card, read from the tool input's
// `questions` list.
#include "adapters/card_question.hpp"
#include "platform/json_text.hpp"

#include <cstddef>
#include <vector>

namespace tamboa::live {

// The page shows at most this many options per question.
inline constexpr std::size_t max_question_options = 9;

// Elements without a usable prompt are skipped; options without a usable
// label are skipped and not counted.
std::vector<CardQuestion> question_card(const std::vector<json_text::Json>& questions);

std::vector<CardOption> copy_options(const std::vector<CardOption>& options);

}  // namespace tamboa::live
