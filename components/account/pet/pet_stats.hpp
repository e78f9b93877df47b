#pragma once
// The bond statistics of the pet, made from an account reply and cached in
// "pet-stats.json": level 1 to 10, progress to the next, the days still
// needed, the levels unlocked, since when.
#include "platform/result.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::account {

inline constexpr const char* PET_STATS_FILE = "pet-stats.json";
inline constexpr std::string_view PET_STATS_SAVE_FAILED = "Your pet could not be saved on this computer.";

// Bond points at which levels 1 to 10 begin.
inline constexpr std::array<std::uint32_t, 10> level_thresholds = {0, 50, 120, 220, 360, 540, 760, 1020, 1320, 1700};
inline constexpr std::uint32_t top_level = 10;
inline constexpr std::uint32_t source_cap = 1'000'000;
inline constexpr std::uint32_t days_to_next_cap = 10'000;

struct PetStats {
  std::uint32_t days_together = 0;
  std::string since;
  std::uint32_t food_kg = 0;
  std::uint32_t requests_answered = 0;
  std::uint32_t level = 1;
  double level_progress = 0;
  std::optional<std::uint32_t> days_to_next = 5;
  std::vector<std::uint32_t> unlocked = {1};
  std::optional<std::uint32_t> new_level;

  bool operator==(const PetStats&) const = default;
};

// The record of a reply; the default record for one without "bond" and
// "sources". `new_level` is always none.
PetStats bond_from_reply(const nlohmann::ordered_json& reply);

// {"daysTogether","since","foodKg","requestsAnswered","level",
// "levelProgress","daysToNext","unlocked","newLevel"}, compact, in order.
std::string pet_stats_view(const PetStats& stats);
std::string serialize_unlocked(const std::vector<std::uint32_t>& unlocked);

// The cached record; none when the text is not one.
std::optional<PetStats> parse_pet_stats(std::string_view text);
std::optional<PetStats> load_pet_stats(const std::filesystem::path& config);

// Replaces pet-stats.json whole; PET_STATS_SAVE_FAILED on any failure.
// The caller holds the file's lock (file_lock) around its read and write.
platform::Failure save_pet_stats(const std::filesystem::path& config, const PetStats& stats);

// The UTC day of a Unix time as "Mar 7"; empty for 0.
std::string since_text(std::uint64_t unix_seconds);

}  // namespace tamboa::account
