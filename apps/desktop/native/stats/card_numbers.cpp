/*
 * Computes the figures, badge and texts of a statistics card from recorded agent spans. The outer
 * function reads the spans, the clock and the language; card_figures works only on what it is
 * handed, apart from looking up translations. It clips the spans to the chosen period in the
 * viewer's local time, gathers sums and ranges of active days in one pass, and derives the shares,
 * streak and badge from them. Failures inside are message keys, translated only at the outer edge.
 * Sums stop at the largest value instead of wrapping.
 */
#include "desktop/native/stats/card_numbers.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/current_language.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/stats/card_agent_key.hpp"
#include "platform/text.hpp"

namespace tamboa::card {
namespace {

using R = platform::Result<nlohmann::json>;
using std::int64_t;
using std::uint64_t;

constexpr int64_t day_secs = 86400;
constexpr int64_t hour_secs = 3600;
// Under "all" the period starts far before any real span.
constexpr int64_t all_time_start = -(int64_t{1} << 61);

constexpr std::array<std::string_view, 3> looks = {"night", "amber", "light"};
constexpr std::array<std::string_view, 6> pets_with_lines = {"clay", "bit", "noir", "pip", "caw", "spike"};
// Must be in lower case, since has_private_key lowers the names it compares with these.
constexpr std::array<std::string_view, 8> private_keys = {"prompt", "secret", "project", "command",
                                                          "code",   "path",   "file",    "diff"};

// Rounds down where "/" rounds toward zero, so times before 1970 fall on the right day: -1 second
// is day -1, second 86399 of it, and not day 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }
int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// Stay at UINT64_MAX on overflow, so an absurd record gives a huge figure and not a small wrong
// one.
uint64_t add_sat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t mul_sat(uint64_t a, uint64_t b) { return (b != 0 && a > UINT64_MAX / b) ? UINT64_MAX : a * b; }

// Seconds of local time [0, x) (x may be negative) that fall in the hours
// of the day [from, to): counted per whole day plus the part of the last.
int64_t hour_band_before(int64_t x, int64_t from, int64_t to) {
  // Callers subtract two of these to get the band's share of a span. For 22 to 24 o'clock, x = 23
  // h gives 3600, and x = -1 h gives -7200 + 3600 = -3600, so differences stay right across zero.
  const int64_t in_day = floor_mod(x, day_secs);
  const int64_t part = std::clamp(in_day, from * hour_secs, to * hour_secs) - from * hour_secs;
  return floor_div(x, day_secs) * (to - from) * hour_secs + part;
}

struct DayRange {
  int64_t first = 0;
  int64_t last = 0;  // included
  // Index into the caller's list of agent keys; joined() ignores it, so ranges of several agents
  // merge as well.
  std::size_t key = 0;
};

// The ranges joined where they overlap or touch, in order.
std::vector<DayRange> joined(std::vector<DayRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const DayRange& a, const DayRange& b) { return a.first < b.first; });
  std::vector<DayRange> out;
  for (const DayRange& r : ranges) {
    // The + 1 joins neighbouring days: 3 to 5 and 6 to 8 become 3 to 8, which a streak needs to
    // run on.
    if (!out.empty() && r.first <= out.back().last + 1) {
      out.back().last = std::max(out.back().last, r.last);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// Some day on which at least four distinct agents were active: each
// agent's days joined, then one sweep over where they begin and end.
bool four_agents_on_one_day(const std::vector<DayRange>& ranges, std::size_t key_count) {
  std::vector<std::pair<int64_t, int>> edges;
  for (std::size_t k = 0; k < key_count; ++k) {
    // Joined per agent first, so that two overlapping spans of one agent count as one active
    // agent.
    std::vector<DayRange> own;
    for (const DayRange& r : ranges) {
      if (r.key == k) own.push_back(r);
    }
    for (const DayRange& r : joined(std::move(own))) {
      edges.emplace_back(r.first, 1);
      // The range includes its last day, so the agent drops out on the day after.
      edges.emplace_back(r.last + 1, -1);
    }
  }
  std::sort(edges.begin(), edges.end());
  int active = 0;
  for (std::size_t i = 0; i < edges.size();) {
    const int64_t day = edges[i].first;
    // Applies the whole day's edges before the test, so an agent that left and one that came on
    // the same day are not counted together.
    for (; i < edges.size() && edges[i].first == day; ++i) active += edges[i].second;
    if (active >= 4) return true;
  }
  return false;
}

std::uint32_t streak_days(const std::vector<DayRange>& ranges, int64_t today, std::optional<int64_t> first_day) {
  const auto days = joined(ranges);
  // Yesterday is tried too, so a streak is not lost before today's first activity: days 10 to 14
  // with today 15 give 5.
  for (const int64_t from : {today, today - 1}) {
    for (const DayRange& r : days) {
      if (r.first > from || r.last < from) continue;
      // Days before the chosen period do not count, so a week's streak cannot be longer than the
      // week so far.
      const int64_t lowest = first_day ? std::max(r.first, *first_day) : r.first;
      const int64_t count = from - lowest + 1;
      if (count <= 0) return 0;
      return count > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<std::uint32_t>(count);
    }
  }
  return 0;
}

std::optional<std::uint32_t> median(std::vector<std::uint32_t> list) {
  if (list.empty()) return std::nullopt;
  std::sort(list.begin(), list.end());
  const std::size_t n = list.size();
  if (n % 2 == 1) return list[n / 2];
  // The mean of the two middle values, rounded down: 4 and 7 give 5. The sum is taken in 64 bits
  // so that it cannot overflow.
  return static_cast<std::uint32_t>((uint64_t{list[n / 2 - 1]} + list[n / 2]) / 2);
}

// Exactly half is not enough. Doubling the part avoids the rounding that halving an odd total
// would bring.
bool more_than_half(uint64_t part, uint64_t total) { return total > 0 && mul_sat(part, 2) > total; }

struct AgentTime {
  std::string key;
  uint64_t seconds = 0;
};

// Whole percentages that add up to 100. Three agents with equal time get 33 each, 99 in all, and
// the missing point goes to the one seen first. No time at all gives an empty list.
nlohmann::json agent_shares(const std::vector<AgentTime>& agents) {
  // 128 bits hold the sum and the products by 100 exactly, where 64 could overflow.
  unsigned __int128 sum = 0;
  for (const AgentTime& a : agents) sum += a.seconds;
  nlohmann::json out = nlohmann::json::array();
  if (sum == 0) return out;
  struct Share {
    std::string key;
    std::uint32_t percent;
    unsigned __int128 remainder;
  };
  std::vector<Share> shares;
  std::uint32_t given = 0;
  for (const AgentTime& a : agents) {
    if (a.seconds == 0) continue;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(a.seconds) * 100;
    shares.push_back({a.key, static_cast<std::uint32_t>(scaled / sum), scaled % sum});
    given += shares.back().percent;
  }
  // Largest remainders first, ties by first appearance, one point each.
  std::vector<std::size_t> rank(shares.size());
  for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = i;
  std::stable_sort(rank.begin(), rank.end(),
                   [&](std::size_t a, std::size_t b) { return shares[a].remainder > shares[b].remainder; });
  // Rounding down loses less than one point per agent, so one pass over the ranking is enough to
  // reach 100.
  for (std::size_t i = 0; i < rank.size() && given < 100; ++i, ++given) ++shares[rank[i]].percent;
  std::sort(shares.begin(), shares.end(), [](const Share& a, const Share& b) {
    return a.percent != b.percent ? a.percent > b.percent : a.key < b.key;
  });
  for (const Share& s : shares) {
    // An agent with a tiny share may still stand at 0 here and is left out.
    if (s.percent > 0) out.push_back({{"agent", s.key}, {"percent", s.percent}});
  }
  return out;
}

// The id becomes part of the translation keys, so only lower-case letters, digits and "-" pass, 1
// to 32 of them.
bool is_pet_id(std::string_view pet) {
  if (pet.empty() || pet.size() > 32) return false;
  return std::all_of(pet.begin(), pet.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

}  // namespace

// A clock set before 1970 gives none, which card_figures reports as "err.cardRead".
std::optional<int64_t> unix_now(std::chrono::system_clock::time_point now) {
  const auto since = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  if (since < 0) return std::nullopt;
  return since;
}

std::string token_text(std::optional<uint64_t> tokens) {
  if (!tokens) return "\u2014";
  const uint64_t t = *tokens;
  // Shortened only when one decimal is exact: 1,500,000 gives "1.5M" and 2,000,000 "2M", but
  // 1,550,000 stays "1550000". An unknown count gives a dash, while a known zero gives "0".
  if (t >= 1'000'000 && t % 100'000 == 0) {
    const uint64_t tenth = (t / 100'000) % 10;
    return std::to_string(t / 1'000'000) + (tenth == 0 ? "" : "." + std::to_string(tenth)) + "M";
  }
  return std::to_string(t);
}

// Looks at names at every depth of objects and arrays, never at the text of values.
bool has_private_key(const nlohmann::json& value) {
  if (value.is_object()) {
    for (const auto& [key, inner] : value.items()) {
      const std::string lowered = text::ascii_lower(key);
      if (std::find(private_keys.begin(), private_keys.end(), lowered) != private_keys.end()) return true;
      if (has_private_key(inner)) return true;
    }
    return false;
  }
  if (value.is_array()) {
    return std::any_of(value.begin(), value.end(), [](const nlohmann::json& v) { return has_private_key(v); });
  }
  return false;
}

R card_figures(const CardAsk& ask, std::span<const stats::SpanRecord> spans, std::optional<int64_t> clock,
               std::string_view language) {
  if (ask.offset_secs < -max_offset_secs || ask.offset_secs > max_offset_secs) return R(std::unexpect, "err.timezone");
  const bool week = ask.period == "week", month = ask.period == "month", all = ask.period == "all";
  if (!week && !month && !all) return R(std::unexpect, "err.period");
  if (!clock) return R(std::unexpect, "err.cardRead");
  const int64_t now = *clock;
  const int64_t off = ask.offset_secs;
  const auto local_day = [off](int64_t t) { return floor_div(t + off, day_secs); };
  const int64_t today = local_day(now);

  int64_t start = all_time_start;
  if (week) {
    // Weeks start on Monday. Day 0 was a Thursday, so + 3 makes Monday 0: today = 4, a Monday,
    // gives 7 mod 7 = 0 and the week starts that same day. Taking off the offset turns local
    // midnight back into UTC.
    start = (today - floor_mod(today + 3, 7)) * day_secs - off;
  } else if (month) {
    namespace c = std::chrono;
    // The local day number is read as a date, so the month changes at the viewer's midnight and
    // not at UTC's.
    const c::year_month_day date{c::sys_days{c::days{today}}};
    const c::sys_days first{date.year() / date.month() / c::day{1}};
    start = int64_t{first.time_since_epoch().count()} * day_secs - off;
  }
  const std::optional<int64_t> first_day = all ? std::nullopt : std::optional(local_day(start));

  std::vector<AgentTime> agents;  // with time, in order of first appearance
  std::vector<std::string> keys;  // of the day ranges
  std::vector<DayRange> days;
  uint64_t total = 0, early = 0, night = 0, token_sum = 0, request_sum = 0;
  bool had_tokens = false;
  std::vector<std::uint32_t> answers;

  const auto key_index = [&keys](const std::string& key) {
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at != keys.end()) return static_cast<std::size_t>(at - keys.begin());
    keys.push_back(key);
    return keys.size() - 1;
  };

  for (const stats::SpanRecord& span : spans) {
    const auto key = stats::card_agent_key(span.agent);
    // Unknown agents and spans that end before they start add nothing to any figure.
    if (!key || span.end_unix < span.start_unix) continue;
    // Clamped to [1970, now]: the figures below are closed forms over the
    // clipped span, so its length costs nothing.
    const int64_t s = std::max({span.start_unix, start, int64_t{0}});
    const int64_t e = std::min(span.end_unix, now);
    if (e > s) {
      const uint64_t length = static_cast<uint64_t>(e - s);
      auto entry = std::find_if(agents.begin(), agents.end(), [&](const AgentTime& a) { return a.key == *key; });
      if (entry == agents.end()) entry = agents.insert(agents.end(), AgentTime{*key, 0});
      entry->seconds = add_sat(entry->seconds, length);
      total = add_sat(total, length);
      early = add_sat(early, static_cast<uint64_t>(hour_band_before(e + off, 0, 9) - hour_band_before(s + off, 0, 9)));
      night =
          add_sat(night, static_cast<uint64_t>(hour_band_before(e + off, 22, 24) - hour_band_before(s + off, 22, 24)));
      // The end is exclusive, so a span that stops exactly at midnight does not make the next day
      // active.
      days.push_back({local_day(s), local_day(e - 1), key_index(*key)});
    } else if (span.start_unix < now && span.requests > 0 && span.end_unix >= start) {
      // No time inside the period, but requests were made: the day counts for the streak and
      // badge, while the agent gets no hours and no share.
      const int64_t day = local_day(std::max(span.start_unix, start));
      days.push_back({day, day, key_index(*key)});
    } else {
      continue;
    }
    // Tokens, requests and answer times count in full even for a span cut at the period's edge,
    // since a record does not say when within it they fell.
    if (span.tokens) {
      token_sum = add_sat(token_sum, *span.tokens);
      had_tokens = true;
    }
    request_sum = add_sat(request_sum, span.requests);
    answers.insert(answers.end(), span.answer_ms.begin(), span.answer_ms.end());
  }

  const std::uint32_t streak = streak_days(days, today, first_day);
  nlohmann::json badge = nullptr;
  const auto answer_median = median(answers);
  // The first rule that holds wins, so the order is a ranking: a night-time week with four agents
  // on one day is "pack-leader".
  if (four_agents_on_one_day(days, keys.size())) {
    badge = "pack-leader";
  } else if (more_than_half(night, total)) {
    badge = "night-prowler";
  } else if (more_than_half(early, total)) {
    badge = "early-bird";
  } else if (answer_median && *answer_median < 5000) {
    badge = "lap-cat";
  } else if (streak >= 7) {
    badge = "streak-keeper";
  }

  // Tenths of an hour, rounded to the nearest: 5400 s gives (54000 + 1800) / 3600 = 15, shown as
  // 1.5, and 180 s is the least that shows as 0.1.
  const uint64_t tenths = add_sat(mul_sat(total, 10), 1800) / 3600;
  // Tokens that no span reported stay null, which differs from a reported 0; the novels figure
  // follows, with one per 120,000 tokens, rounded down.
  const std::optional<uint64_t> tokens = had_tokens ? std::optional(token_sum) : std::nullopt;
  nlohmann::json numbers = {
      {"agentHours", static_cast<double>(tenths) / 10.0},
      {"agentShare", agent_shares(agents)},
      {"novels", tokens ? nlohmann::json(mul_sat(*tokens, 3) / 360000) : nlohmann::json(nullptr)},
      {"requests", request_sum},
      {"streakDays", streak},
      {"tokens", tokens ? nlohmann::json(*tokens) : nlohmann::json(nullptr)},
  };

  const std::string pet(text::trim(ask.pet));
  const std::string look(text::trim(ask.look));
  if (!is_pet_id(pet) || std::find(looks.begin(), looks.end(), look) == looks.end()) return R(std::unexpect, "err.cardRead");
  nlohmann::json card = {{"badge", badge},       {"look", look}, {"numbers", std::move(numbers)},
                         {"period", ask.period}, {"pet", pet},   {"publish", false}};
  // A last guard on the finished card: should a field with such a name ever be added, the card
  // fails as a whole.
  if (has_private_key(card)) return R(std::unexpect, "err.cardRead");

  // Other valid pet ids still get a card, only without line1 and line2.
  if (std::find(pets_with_lines.begin(), pets_with_lines.end(), pet) != pets_with_lines.end()) {
    const i18n::Arguments args = {
        {"hours", std::to_string(tenths / 10)},
        {"requests", std::to_string(request_sum)},
        {"tokens", token_text(tokens)},
    };
    const std::string lang = ask.lang ? *ask.lang : std::string(language);
    card["line1"] = i18n::translate(lang, "card." + pet + ".line1", args);
    card["line2"] = i18n::translate(lang, "card." + pet + ".line2", args);
  }
  return R(std::move(card));
}

R card_numbers(const CardAsk& ask, const std::optional<std::filesystem::path>& config) {
  // No configuration folder means no spans, so the card shows zeros instead of failing.
  const std::vector<stats::SpanRecord> spans = config ? stats::read_spans(*config) : std::vector<stats::SpanRecord>{};
  const std::string language(i18n::current_language());
  auto figures = card_figures(ask, spans, unix_now(std::chrono::system_clock::now()), language);
  // Errors use the app's current language even when the request names another one for the card's
  // lines.
  if (!figures) return R(std::unexpect, i18n::translate(language, figures.error()));
  return figures;
}

}  // namespace tamboa::card
