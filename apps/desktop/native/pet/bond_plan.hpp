#pragma once
// Which moment the pet in the Dorvel window shows next: a notice about new
// behaviours and items first, then fixed rules in a fixed order, each one
// needing its behaviour enabled. Stateless: the page carries everything.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tamboa::bond {

struct BondAsk {
  bool queue_empty = false;
  std::string name;
  std::vector<std::string> enabled;
  std::vector<std::string> pending_unlocks;
  std::vector<std::string> pending_items;
  std::uint64_t last_notice_at = 0;
  std::uint64_t now = 0;
  bool first_open_today = false;
  std::uint64_t idle_secs = 0;
  bool just_finished = false;
  bool finish_ok = false;
  std::uint64_t finish_secs = 0;
  std::uint64_t answered_secs = 0;
  std::uint32_t hour = 0;
  std::uint64_t hover_ms = 0;
  bool muted = false;
};

struct BondPlan {
  std::string moment;
  std::string notice;
  std::uint64_t notice_at = 0;
  bool operator==(const BondPlan&) const = default;
};

// Seconds between two notices at least.
inline constexpr std::uint64_t notice_spacing = 10;

// The ask, with all 16 keys; else the reason, in the argument decoder's
// words, for the first key missing or of the wrong kind (negative and
// fractional numbers included).
std::variant<BondAsk, std::string> decode_ask(const nlohmann::json& ask);

BondPlan bond_plan(const BondAsk& ask);

// {"moment","notice","noticeAt"}, compact, in that order.
std::string plan_json(const BondPlan& plan);

// The labels as one text: empty ones left out; "a", "a and b",
// "a, b and c".
std::string notice_text(const std::vector<std::string>& labels);

}  // namespace tamboa::bond
