#pragma once
// The user's answer to a question card, carried to the bridge.
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/task.hpp"

namespace tamboa::app {
struct Road;
}

namespace tamboa::cards {

// `text` trimmed; when that is empty, the non-blank entries of `answers`,
// trimmed, joined by line feeds.
std::string final_answer_text(const std::string& text, const std::vector<std::string>& answers);

// None on success, else the text to show. `answers` reaches the bridge as
// the page sent it.
runtime::Task<std::optional<std::string>> answer_question(app::Road& road, std::string id, std::string text,
                                                          std::vector<std::string> answers);

}  // namespace tamboa::cards
