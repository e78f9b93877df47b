#pragma once
// What a page command answers: a JSON value, or an error text the page sees.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

namespace tamboa::ipc {

struct Answer {
  bool ok = true;
  nlohmann::json value;
  // A record whose members go out in a fixed order: its JSON text, sent
  // as it is in place of `value`.
  std::optional<std::string> text;
};

inline Answer success(nlohmann::json value = nullptr) { return {true, std::move(value), std::nullopt}; }
inline Answer failure(std::string text) { return {false, nlohmann::json(std::move(text)), std::nullopt}; }
inline Answer success_text(std::string json) { return {true, nullptr, std::move(json)}; }

// The JSON text the page receives.
inline std::string answer_json(const Answer& answer) {
  if (answer.text) return *answer.text;
  // A text that is not UTF-8 must not make the writer throw.
  return answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A body that only refuses: its refusal text, or null when it went through.
inline Answer refused_or_null(const std::optional<std::string>& refusal) {
  return refusal ? failure(*refusal) : success();
}

}  // namespace tamboa::ipc
