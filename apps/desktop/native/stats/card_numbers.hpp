#pragma once
// The statistics card's figures: agent time, requests, streak, agent
// shares, tokens, one badge and the pet's two lines, for this week, this
// month or all time in the user's local time (a fixed offset).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/native/stats/spans.hpp"
#include "platform/result.hpp"

namespace tamboa::card {

inline constexpr std::int32_t max_offset_secs = 64800;

struct CardAsk {
  std::string period;  // "week", "month" or "all", exactly
  std::string pet;
  std::string look;
  std::int32_t offset_secs = 0;       // local time = UTC + offset
  std::optional<std::string> lang;  // the lines' language; none: the current one
};

// The figures of `spans` at `now` (Unix seconds; none when the clock stands
// before 1970), as the CardNumbers object; else the `err.*` key of the
// first check that fails, in this order: offset, period, clock, pet and
// look, privacy. `language` is the lines' language when the ask names none.
platform::Result<nlohmann::json> card_figures(const CardAsk& ask, std::span<const stats::SpanRecord> spans,
                                              std::optional<std::int64_t> now, std::string_view language);

// card_figures over the configuration folder's spans.json (no folder: no
// spans) at the wall clock, with a failure as its text in the current
// language.
platform::Result<nlohmann::json> card_numbers(const CardAsk& ask, const std::optional<std::filesystem::path>& config);

// Whether any object key at any depth is one that could carry private
// work ("prompt", "secret", "project", "command", "code", "path", "file",
// "diff", ASCII case ignored).
bool has_private_key(const nlohmann::json& value);

// The `{tokens}` text of the pet lines: "—" for none, "3M" and "2.5M" for
// whole tenths of a million, else the plain digits.
std::string token_text(std::optional<std::uint64_t> tokens);

// The whole seconds of `now` since 1970; none before it.
std::optional<std::int64_t> unix_now(std::chrono::system_clock::time_point now);

}  // namespace tamboa::card
