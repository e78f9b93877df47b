#pragma once
// The outcome words of hook requests as the logs write them. The bridge and
// the hook program share this one vocabulary.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tamboa::live {

enum class Outcome : std::uint8_t {
  card, deny, none, allow, timeout, released, lifecycle, hand_back, fail_open, cancelled,
  app_closed, unreachable, always_rule, unauthorized, dropped_empty, always_rule_folder,
  ignored_grok_compat, ignored_cursor_compat,
  ignored_unknown,
};

struct OutcomeRow {
  Outcome outcome;
  std::string_view word;
  // A log line takes the word as it is; otherwise only with a token after it.
  bool fixed;
};

inline constexpr OutcomeRow outcome_rows[] = {
    {Outcome::card, "card", true},
    {Outcome::deny, "deny", true},
    {Outcome::none, "none", true},
    {Outcome::allow, "allow", true},
    {Outcome::timeout, "timeout", true},
    {Outcome::released, "released", true},
    {Outcome::lifecycle, "lifecycle", true},
    {Outcome::hand_back, "hand_back", true},
    {Outcome::fail_open, "fail_open", true},
    {Outcome::cancelled, "cancelled", true},
    {Outcome::app_closed, "app-closed", true},
    {Outcome::unreachable, "unreachable", true},
    {Outcome::always_rule, "always-rule", true},
    {Outcome::unauthorized, "unauthorized", true},
    {Outcome::dropped_empty, "dropped-empty", true},
    {Outcome::always_rule_folder, "always-rule-folder", true},
    {Outcome::ignored_grok_compat, "ignored-grok-compat", true},
    {Outcome::ignored_cursor_compat, "ignored-cursor-compat", true},
    {Outcome::ignored_unknown, "ignored-unknown", false},
};

// An outcome is the index of its row.
inline constexpr bool outcome_rows_in_order = [] {
  for (std::size_t i = 0; i < std::size(outcome_rows); ++i) {
    if (static_cast<std::size_t>(outcome_rows[i].outcome) != i) return false;
  }
  return std::size(outcome_rows) == static_cast<std::size_t>(Outcome::ignored_unknown) + 1;
}();
static_assert(outcome_rows_in_order);

constexpr std::string_view outcome_word(Outcome outcome) {
  return outcome_rows[static_cast<std::size_t>(outcome)].word;
}

// Exact bytes; none for a text the table does not hold.
std::optional<Outcome> outcome_from_word(std::string_view word);

// The fixed words, in table order.
inline constexpr auto outcome_words = [] {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const auto& row : outcome_rows) n += row.fixed ? 1 : 0;
    return n;
  }();
  std::array<std::string_view, count> words{};
  std::size_t i = 0;
  for (const auto& row : outcome_rows) {
    if (row.fixed) words[i++] = row.word;
  }
  return words;
}();

// Trimmed; a fixed word as it is, "card <token>", "ignored-unknown <token>",
// else "none". Nothing a caller passes reaches a log line unchecked.
std::string outcome_code(std::string_view text);

}  // namespace tamboa::live
