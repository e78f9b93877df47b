/*
 * Forces loaded settings into values the program knows, replacing what does not fit with a default
 * instead of reporting it. normalize_settings_json takes its own copy, repairs it group by group
 * and returns it. The approvals fields make a round trip through JSON so that their reader decides
 * the spelling, and take_agent_modes puts the result back. Some fields depend on others repaired
 * just before them, so the order inside the groups matters.
 */
#include "desktop/native/settings/normalize.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "platform/json_text.hpp"
#include "platform/text.hpp"
#include "desktop/native/i18n/language.hpp"

namespace tamboa::settings {
namespace {

// A word field keeps its value only when it is one of `kept`.
struct WordSet {
  // A view of one of the constant arrays below, which live as long as the program.
  std::span<const std::string_view> kept;
  std::string_view fallback;
};

// These lists mostly omit the fallback word: a value equal to it fails the search and is then set
// to the same word.
constexpr std::string_view style_kept[] = {"desk", "floating"};
constexpr std::string_view float_gap_kept[] = {"close", "far"};
constexpr std::string_view attached_width_kept[] = {"wide"};
constexpr std::string_view desk_size_kept[] = {"small", "large"};
constexpr std::string_view desk_home_kept[] = {"left", "stay"};
constexpr std::string_view pet_look_kept[] = {"retro", "off"};
constexpr std::string_view mode_kept[] = {"smart", "full", "ask"};
constexpr std::string_view marks_kept[] = {"logos"};
constexpr std::string_view display_mode_kept[] = {"screen", "mouse", "agent", "every"};
constexpr std::string_view sound_pack_kept[] = {"minimal"};
constexpr std::string_view needs_sound_kept[] = {"off"};

constexpr WordSet style_words{style_kept, "attached"};
constexpr WordSet float_gap_words{float_gap_kept, "medium"};
constexpr WordSet attached_width_words{attached_width_kept, "compact"};
constexpr WordSet desk_size_words{desk_size_kept, "medium"};
constexpr WordSet desk_home_words{desk_home_kept, "right"};
constexpr WordSet pet_look_words{pet_look_kept, "pet"};
constexpr WordSet mode_words_kept{mode_kept, "smart"};
constexpr WordSet marks_words{marks_kept, "pets"};
constexpr WordSet display_mode_words{display_mode_kept, "primary"};
constexpr WordSet sound_pack_words{sound_pack_kept, "soft"};
constexpr WordSet needs_sound_words{needs_sound_kept, "soft-knock"};

constexpr std::uint8_t known_warn_levels[] = {50, 75, 80, 90, 95};
constexpr std::size_t max_desk_spots = 8;
constexpr std::uint8_t max_volume = 100;

void pick(std::string& value, const WordSet& words) {
  // The match is exact, so "Desk" is not "desk" and becomes "attached" in the style field.
  if (std::find(words.kept.begin(), words.kept.end(), value) == words.kept.end()) {
    value = words.fallback;
  }
}

// Defaults, with the record's entries laid over them by position.
std::vector<bool> by_position(const std::vector<bool>& given, std::vector<bool> defaults) {
  // The result has the length of the defaults: {false} over five safety defaults changes just the
  // first, and entries beyond the fifth are dropped.
  for (std::size_t i = 0; i < defaults.size() && i < given.size(); ++i) defaults[i] = given[i];
  return defaults;
}

// The agent-modes reader of approvals.json decides the spelling of both.
void normalize_agent_modes_file_fields(UiSettings& s) {
  json_text::Json auto_run = json_text::Json::array();
  for (const auto& agent : s.auto_run) auto_run.push_back(agent);
  json_text::Json doc = json_text::Json::object();
  doc["whenClosed"] = s.when_closed;
  doc["autoRun"] = std::move(auto_run);
  // Overwrites both fields, which is fine because their old contents are already copied into the
  // document.
  take_agent_modes(command::migrate_agent_modes(json_text::compact(doc)), s);
}

void normalize_dorvel(DorvelPrefs& d) {
  pick(d.float_gap, float_gap_words);
  pick(d.attached_width, attached_width_words);
  pick(d.desk_size, desk_size_words);
  pick(d.desk_home, desk_home_words);
  // Relies on desk_home being repaired above. With "stay" the side is remembered on its own and
  // anything but "left" becomes "right"; otherwise the side simply follows the home.
  if (d.desk_home == "stay") {
    if (d.desk_side != "left") d.desk_side = "right";
  } else {
    d.desk_side = d.desk_home;
  }
  pick(d.pet_look, pet_look_words);
  if (d.float_x && !std::isfinite(*d.float_x)) d.float_x.reset();
  // Unusable spots go before the count is checked, so they cannot push out good ones.
  std::erase_if(d.desk_spots, [](const DeskSpotSaved& spot) {
    return text::is_blank(spot.id) || !std::isfinite(spot.x) || !std::isfinite(spot.y);
  });
  // A drop appends its spot, so the newest are at the end: keeping the
  // first eight would lose the spot of the display just dropped on.
  if (d.desk_spots.size() > max_desk_spots) {
    // With eleven spots the first three are erased.
    d.desk_spots.erase(d.desk_spots.begin(),
                       d.desk_spots.begin() + static_cast<std::ptrdiff_t>(d.desk_spots.size() - max_desk_spots));
  }
}

void normalize_agent_mode_fields(UiSettings& s) {
  std::vector<std::string> slots(slot_count, std::string(use_default));
  for (std::size_t i = 0; i < slot_count && i < s.agent_modes.size(); ++i) {
    // An unknown word leaves the default in its slot, so later slots keep their positions.
    if (is_mode_word(s.agent_modes[i])) slots[i] = s.agent_modes[i];
  }
  s.agent_modes = slots;
  std::erase_if(s.agent_mode_map,
                [](const auto& entry) { return !is_mode_agent(entry.first) || !is_mode_word(entry.second); });
  // The list wins over the map for the agents that have a slot. Agents beyond them keep a valid
  // map entry, and the loader fills in those still absent.
  for (std::size_t i = 0; i < slot_count; ++i) s.agent_mode_map[std::string(mode_agents[i])] = slots[i];
}

void normalize_alerts(AlertPrefs& a) {
  pick(a.sound_pack, sound_pack_words);
  pick(a.needs_sound, needs_sound_words);
  // The type is unsigned, so an upper bound is enough.
  a.volume = std::min(a.volume, max_volume);
  a.quiet_start = parse_hh_mm(a.quiet_start, "23:00");
  a.quiet_end = parse_hh_mm(a.quiet_end, "08:00");
  std::vector<std::uint8_t> levels;
  for (std::uint8_t level : a.usage_warn.at) {
    const bool known = std::find(std::begin(known_warn_levels), std::end(known_warn_levels), level) != std::end(known_warn_levels);
    // Keeps the given order and drops repeats: 80, 60, 80 leaves just 80.
    if (known && std::find(levels.begin(), levels.end(), level) == levels.end()) levels.push_back(level);
  }
  // An empty list, or one without a known level, goes back to the default levels.
  a.usage_warn.at = levels.empty() ? UsageWarnPrefs{}.at : levels;
}

std::string two_digits(std::uint64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

void take_agent_modes(const config::AgentModes& modes, UiSettings& s) {
  // Both fields are reset first, so a document that does not parse leaves "prompt" and an empty
  // list, not the earlier values.
  s.when_closed = "prompt";
  s.auto_run.clear();
  const auto doc = json_text::parse(command::agent_modes_json(modes));
  if (!doc) return;
  if (auto it = doc->find("whenClosed"); it != doc->end() && it->is_string()) {
    s.when_closed = it->get<std::string>();
  }
  if (auto it = doc->find("autoRun"); it != doc->end() && it->is_array()) {
    for (const auto& entry : *it) {
      if (entry.is_string()) s.auto_run.push_back(entry.get<std::string>());
    }
  }
}

std::string normalize_agent_mode(std::string_view text) {
  return std::string(is_mode_word(text) ? text : use_default);
}

std::string parse_hh_mm(std::string_view text, std::string_view fallback) {
  const std::string_view t = text::trim(text);
  const auto colon = t.find(':');
  // Exactly one colon is required, so "12:30:00" gives the fallback.
  if (colon == std::string_view::npos || t.find(':', colon + 1) != std::string_view::npos) {
    return std::string(fallback);
  }
  const std::string_view hour_text = t.substr(0, colon);
  const std::string_view minute_text = t.substr(colon + 1);
  const auto hour = text::parse_decimal(hour_text, 23);
  // Minutes need two characters, so "7:5" gives the fallback, while an hour below ten is padded in
  // the result. The fallback is returned as passed in, unchecked.
  const auto minute = minute_text.size() == 2 ? text::parse_decimal(minute_text, 59) : std::nullopt;
  if (!hour || !minute) return std::string(fallback);
  return two_digits(*hour) + ":" + two_digits(*minute);
}

UiSettings normalize_settings_json(UiSettings s) {
  normalize_agent_modes_file_fields(s);
  pick(s.style, style_words);
  normalize_dorvel(s.dorvel);
  pick(s.mode, mode_words_kept);
  s.safety = by_position(s.safety, {true, true, true, false, false});
  normalize_agent_mode_fields(s);
  s.finish = by_position(s.finish, {true, true, true, true});
  pick(s.marks, marks_words);
  pick(s.display_mode, display_mode_words);
  // Trimmed before the next test so that an id of blanks counts as empty; "screen" without an id
  // names no display and becomes "primary".
  s.display_id = std::string(text::trim(s.display_id));
  if (s.display_mode == "screen" && s.display_id.empty()) s.display_mode = "primary";
  normalize_alerts(s.alerts);
  s.general.language = std::string(i18n::normalize_language(s.general.language));
  return s;
}

}  // namespace tamboa::settings
