#pragma once
// The agent capability catalogue: for every agent kind and hook surface,
// how much of the agent's work reaches the Dorvel window (cards, a nudge or
// not yet), how each row was verified, and how requests end while the
// window is closed. Fixed data; the quiet timers, agent detection and the
// settings page read it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/agent_vocabulary.hpp"

namespace tamboa::capabilities {

enum class Surface : std::uint8_t { cli, ide, app, desktop, cloud, vscode, org_plugin };
inline constexpr int surface_count = 7;
std::string_view surface_word(Surface surface);

enum class Tier : std::uint8_t { dorvel, nudge, notyet };
std::string_view tier_word(Tier tier);

enum class Verified : std::uint8_t { live, sim, none };

enum class ClosedPolicy : std::uint8_t { handback, deny, nocard };
std::string_view policy_word(ClosedPolicy policy);

// The seconds of silence after which a quiet timer fires.
inline constexpr std::uint32_t quiet_after_sec = 120;

// Where the live rows were checked.
inline constexpr std::string_view live_date = "2026-10-15";
inline constexpr std::string_view live_source = "docs/AGENT_CAPABILITIES.md";

struct CapabilityRow {
  Tier tier = Tier::notyet;
  Verified verified = Verified::none;
  std::string_view note;  // a text key of the pages, or empty

  bool operator==(const CapabilityRow&) const = default;
};

// The rows, in the order the JSON form lists them.
enum class Activity : std::uint8_t { commands, edits, questions, plans, done, usage, background };
inline constexpr int activity_count = 7;
std::string_view activity_word(Activity activity);

struct Capability {
  std::string_view agent;  // the kind's canonical id, or "custom"
  std::string_view surface;
  std::array<CapabilityRow, activity_count> rows{};
  ClosedPolicy closed_policy = ClosedPolicy::nocard;
  std::string_view closed_note;
  std::uint32_t quiet_after = quiet_after_sec;

  const CapabilityRow& row(Activity activity) const { return rows[static_cast<std::size_t>(activity)]; }
  bool operator==(const Capability&) const = default;
};

// The listed entry of the pair, else the unsupported one (every row notyet
// and unverified, closed nocard).
Capability capability(AgentKind kind, Surface surface);

// Every listed entry in catalogue order, the custom entry last.
std::vector<Capability> catalogue();

// Whether a session in this state gets a quiet timer: only activities, and
// only for agents none of whose hook surfaces shows command approvals.
bool quiet_timer_applies(std::string_view agent, std::string_view state);

// The process names by which an agent's program is seen running.
std::vector<std::string> agent_markers(std::string_view agent);

// The tier word of the commands row for an agent and its install surface.
std::string_view support_tier(std::string_view agent, std::string_view install_surface);

// The JSON the settings page receives: one entry, and the whole catalogue.
std::string capability_json(const Capability& entry);
std::string catalogue_json();

}  // namespace tamboa::capabilities
