/*
 * Turns an account reply into bond statistics and keeps them as a JSON file. bond_from_reply takes
 * the stated points, level and days where the reply has them and works out the rest from the
 * sources and the threshold table. pet_stats_view and parse_pet_stats are the two directions of
 * the cached text, and the load and save functions add the file around them. Reading a reply is
 * lenient, with bad numbers counted as absent, while reading the cache is strict and one bad
 * member refuses the whole record.
 */
#include "account/pet/pet_stats.hpp"

#include "account/pet/saved_pet.hpp"
#include "platform/files.hpp"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>

namespace tamboa::account {
namespace {

using OJson = nlohmann::ordered_json;

// A member counts only as a non-negative integer.
std::optional<std::uint64_t> whole_at(const OJson& reply, const char* pointer) {
  const OJson::json_pointer at(pointer);
  // Asked first because at() throws on a path that does not resolve; a missing parent such as
  // "sources" simply gives none.
  if (!reply.contains(at)) return std::nullopt;
  const OJson& v = reply.at(at);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // The parser stores numbers without a minus sign as unsigned, so this case serves "-0" and
  // values built in code from signed integers.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// An absent value counts as 0. The comparison is made in 64 bits before narrowing: 4294967301
// comes out as the cap, where narrowing first would make it 5.
std::uint32_t capped(std::optional<std::uint64_t> v, std::uint32_t cap) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v.value_or(0), cap));
}

// Keeps the last threshold reached, which relies on the table rising. With 130 points, 0, 50 and
// 120 are reached and 220 is not, so the level is 3.
std::uint32_t level_of_points(std::uint64_t points) {
  std::uint32_t level = 1;
  for (std::uint32_t l = 1; l <= top_level; ++l) {
    if (level_thresholds[l - 1] <= points) level = l;
  }
  return level;
}

// Refuses what does not fit instead of capping it, so a cached number out of range makes
// parse_pet_stats give up the record.
std::optional<std::uint32_t> u32_of(const OJson& v) {
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
      v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(v.get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace

std::string since_text(std::uint64_t unix_seconds) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // bond_from_reply passes 0 when the reply has no usable "chosenAt". The upper limit keeps the
  // cast to time_t below from changing the value.
  if (unix_seconds == 0 || unix_seconds > static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max())) {
    return {};
  }
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm day{};
  if (::gmtime_r(&t, &day) == nullptr || day.tm_mon < 0 || day.tm_mon > 11) return {};
  return std::string(months[day.tm_mon]) + " " + std::to_string(day.tm_mday);
}

PetStats bond_from_reply(const OJson& reply) {
  PetStats stats;
  // Either member is enough: with "sources" alone, the points come from the sources and the level
  // from the points.
  if (!reply.is_object() || (!reply.contains("bond") && !reply.contains("sources"))) return stats;
  const std::uint32_t days = capped(whole_at(reply, "/sources/days"), source_cap);
  const std::uint32_t food = capped(whole_at(reply, "/sources/foodKg"), source_cap);
  const std::uint32_t answers = capped(whole_at(reply, "/sources/answers"), source_cap);
  const auto stated_points = whole_at(reply, "/bond/points");
  // Without stated points a day counts 10, a unit of food 25 and an answer 1: 12 days, 3 food and
  // 5 answers make 120 + 75 + 5 = 200.
  const std::uint64_t points = stated_points ? (*stated_points & 0xffffffffu)
                                             : std::uint64_t{days} * 10 + std::uint64_t{food} * 25 + answers;
  const auto stated_level = whole_at(reply, "/bond/level");
  // A stated 0 counts as not stated, and 14 becomes 10. A stated level wins over the points, so
  // the two may disagree; the steps below must cope with points outside the level's range.
  const std::uint32_t level = stated_level && *stated_level != 0
                                  ? static_cast<std::uint32_t>(std::min<std::uint64_t>(*stated_level, top_level))
                                  : level_of_points(points);
  if (level < top_level) {
    // Level l begins at index l - 1, so level 3 runs from 120 to 220. The top level has no next
    // entry, hence the test above.
    const std::uint64_t low = level_thresholds[level - 1], high = level_thresholds[level];
    if (const auto stated = whole_at(reply, "/progress/daysToNext")) {
      stats.days_to_next = capped(stated, days_to_next_cap);
    } else {
      const std::uint64_t short_by = points >= high ? 0 : high - points;
      // Rounds up at 10 points a day: 130 points on level 3 are 90 short, which is 9 days, and 91
      // short would be 10.
      stats.days_to_next = static_cast<std::uint32_t>((short_by + 9) / 10);
    }
    const double done = points < low ? 0.0 : static_cast<double>(points - low);
    // 170 points on level 3 give 50 / 100 = 0.5; points past the next threshold stay at 1.
    stats.level_progress = std::min(1.0, done / static_cast<double>(high - low));
  } else {
    stats.days_to_next = std::nullopt;
    stats.level_progress = 1.0;
  }
  stats.since = since_text(whole_at(reply, "/pet/chosenAt").value_or(0));
  stats.level = level;
  // A new PetStats already holds level 1, which would otherwise be listed twice.
  stats.unlocked.clear();
  for (std::uint32_t l = 1; l <= level; ++l) stats.unlocked.push_back(l);
  stats.new_level = std::nullopt;
  stats.days_together = days;
  stats.food_kg = food;
  stats.requests_answered = answers;
  return stats;
}

std::string serialize_unlocked(const std::vector<std::uint32_t>& unlocked) {
  return OJson(unlocked).dump();
}

std::string pet_stats_view(const PetStats& s) {
  OJson out = OJson::object();
  out["daysTogether"] = s.days_together;
  out["since"] = s.since;
  out["foodKg"] = s.food_kg;
  out["requestsAnswered"] = s.requests_answered;
  out["level"] = s.level;
  out["levelProgress"] = s.level_progress;
  out["daysToNext"] = s.days_to_next ? OJson(*s.days_to_next) : OJson(nullptr);
  out["unlocked"] = s.unlocked;
  out["newLevel"] = s.new_level ? OJson(*s.new_level) : OJson(nullptr);
  // Text that is not valid UTF-8 gets replacement characters; the default handler would throw.
  std::string text = out.dump(-1, ' ', false, OJson::error_handler_t::replace);
  return text;
}

std::optional<PetStats> parse_pet_stats(std::string_view text) {
  const auto value = parse_strict_json(text);
  if (!value || !value->is_object()) return std::nullopt;
  const OJson& v = *value;
  // The pointers refer into `value`, so they are good only while this function runs.
  auto member = [&](const char* key) -> const OJson* {
    const auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
  };
  PetStats s;
  const OJson *days = member("daysTogether"), *since = member("since"), *food = member("foodKg"),
              *answers = member("requestsAnswered"), *level = member("level"), *progress = member("levelProgress"),
              *next = member("daysToNext"), *unlocked = member("unlocked"), *raised = member("newLevel");
  // "daysToNext" and "newLevel" are not asked for here, since leaving them out means none.
  if (!days || !since || !food || !answers || !level || !progress || !unlocked) return std::nullopt;
  const auto d = u32_of(*days), f = u32_of(*food), a = u32_of(*answers), l = u32_of(*level);
  if (!d || !f || !a || !l || !since->is_string() || !progress->is_number() || !unlocked->is_array()) {
    return std::nullopt;
  }
  s.days_together = *d;
  s.since = since->get<std::string>();
  s.food_kg = *f;
  s.requests_answered = *a;
  s.level = *l;
  s.level_progress = progress->get<double>();
  s.unlocked.clear();
  for (const auto& e : *unlocked) {
    const auto u = u32_of(e);
    if (!u) return std::nullopt;
    s.unlocked.push_back(*u);
  }
  // Returns false only for a member that is there, is not null and does not fit; absent and null
  // both succeed with none.
  auto optional_u32 = [](const OJson* m, std::optional<std::uint32_t>& out) {
    if (m == nullptr || m->is_null()) {
      out = std::nullopt;
      return true;
    }
    out = u32_of(*m);
    return out.has_value();
  };
  if (!optional_u32(next, s.days_to_next) || !optional_u32(raised, s.new_level)) return std::nullopt;
  return s;
}

std::optional<PetStats> load_pet_stats(const std::filesystem::path& config) {
  if (config.empty()) return std::nullopt;
  std::ifstream in(config / PET_STATS_FILE, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_pet_stats(text);
}

platform::Failure save_pet_stats(const std::filesystem::path& config, const PetStats& stats) {
  // Both platform calls yield an error code that is true on failure, so the chain stops at the
  // first failure and nothing is written without a folder.
  if (config.empty() || platform::create_private_dirs(config.string()) ||
      platform::write_private_file((config / PET_STATS_FILE).string(), pet_stats_view(stats))) {
    return std::string(PET_STATS_SAVE_FAILED);
  }
  return std::nullopt;
}

}  // namespace tamboa::account
