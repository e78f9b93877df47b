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
  // JSON text the body wrote itself, sent as it stands in place of `value`
  // (an object whose keys keep the body's order).
  std::string written{};
};

inline Answer success(nlohmann::json value = nullptr) { return {true, std::move(value)}; }
inline Answer failure(std::string text) { return {false, nlohmann::json(std::move(text))}; }
// `json` must be one whole JSON value.
inline Answer success_written(std::string json) { return {true, nullptr, std::move(json)}; }

// A body that only refuses: its refusal text, or null when it went through.
inline Answer refused_or_null(const std::optional<std::string>& refusal) {
  return refusal ? failure(*refusal) : success();
}

}  // namespace tamboa::ipc
