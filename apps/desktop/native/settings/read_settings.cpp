/*
 * Turns parsed JSON into the settings record, driven by tables that pair a member name with a
 * function that checks and stores one value. read_members walks such a table for an object or an
 * array, and both the file reader and the save command's readers go through it. They differ in
 * what a failure means: read_settings_document puts a failed section back to its defaults, while
 * the save command's readers return none so that the caller can refuse. Types are checked here,
 * and for whole numbers the 0 to 255 range; whether a text is an allowed word is not.
 */
#include "desktop/native/settings/read_settings.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>

namespace tamboa::settings {
namespace {

// One member of a section in field order: how it reads into the record.
// A reader returns false when the value makes the whole section take its
// defaults.
template <typename Section>
struct Member {
  // Looked up by name in an object. In an array the row's index is the element's position instead,
  // so moving or inserting a row changes what stored arrays mean.
  std::string_view key;
  // May have changed the section before it returns false, as desk_spots does by clearing the list
  // first. A section whose reader failed must therefore be dropped, not used half read.
  bool (*read)(const Document& value, Section& section);
};

// The field is a template argument, so each instantiation is a plain function that fits
// Member::read and can stand in a constexpr table.
template <typename S, std::string S::*F>
bool text_member(const Document& v, S& s) {
  if (!v.is_string()) return false;
  s.*F = v.get<std::string>();
  return true;
}

template <typename S, bool S::*F>
bool flag_member(const Document& v, S& s) {
  if (!v.is_boolean()) return false;
  s.*F = v.get<bool>();
  return true;
}

// An integer from 0 to 255 written without fraction or exponent.
std::optional<std::uint8_t> byte_value(const Document& v) {
  // The parser stores 80 as unsigned and -1 as signed, while a JSON value built from a signed int
  // stays signed even when positive, so both kinds are checked. 80 passes; 256, -1 and 80.0 give
  // none.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= 255) return static_cast<std::uint8_t>(n);
  } else if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0 && n <= 255) return static_cast<std::uint8_t>(n);
  }
  return std::nullopt;
}

// Whole numbers are accepted too and converted, so a coordinate may be written 12 or 12.5.
bool read_number(const Document& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}

// An object by key, an array by position in field order; anything else, or
// surplus positions, fail. Members not listed are ignored.
template <typename S, std::size_t N>
bool read_members(const Document& v, const Member<S> (&members)[N], S& s) {
  if (v.is_object()) {
    for (const auto& m : members) {
      // A listed key that is absent is skipped and keeps the section's default. Whether it was
      // required is left to the caller; read_spot checks that itself.
      if (auto it = v.find(m.key); it != v.end() && !m.read(*it, s)) return false;
    }
    return true;
  }
  if (v.is_array()) {
    // A short array is fine and leaves the later members at their defaults. With the 14 rows of
    // dorvel_members, 3 elements set the first three and 15 fail.
    if (v.size() > N) return false;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!members[i].read(v[i], s)) return false;
    }
    return true;
  }
  return false;
}

// --- desk spots: id, x and y are required, left is optional.

constexpr std::size_t required_spot_fields = 3;

bool spot_id(const Document& v, DeskSpotSaved& s) { return text_member<DeskSpotSaved, &DeskSpotSaved::id>(v, s); }
bool spot_x(const Document& v, DeskSpotSaved& s) { return read_number(v, s.x); }
bool spot_y(const Document& v, DeskSpotSaved& s) { return read_number(v, s.y); }

constexpr Member<DeskSpotSaved> spot_members[] = {
    {"id", spot_id},
    {"x", spot_x},
    {"y", spot_y},
    {"left", flag_member<DeskSpotSaved, &DeskSpotSaved::left>},
};

std::optional<DeskSpotSaved> read_spot(const Document& v) {
  DeskSpotSaved spot;
  if (!read_members(v, spot_members, spot)) return std::nullopt;
  if (v.is_object()) {
    // The required fields are found as the first three rows of spot_members, so id, x and y must
    // stay in front. An array proves them by length alone: 2 elements fail, 3 pass and leave
    // `left` at its default.
    for (std::size_t i = 0; i < required_spot_fields; ++i) {
      if (!v.contains(spot_members[i].key)) return std::nullopt;
    }
  } else if (v.size() < required_spot_fields) {
    return std::nullopt;
  }
  return spot;
}

// --- dorvel

bool float_x(const Document& v, DorvelPrefs& d) {
  // Null is a valid value that clears the position. It differs from a missing member, which leaves
  // the field at its default.
  if (v.is_null()) {
    d.float_x.reset();
    return true;
  }
  double x = 0;
  if (!read_number(v, x)) return false;
  d.float_x = x;
  return true;
}

bool desk_spots(const Document& v, DorvelPrefs& d) {
  if (!v.is_array()) return false;
  // Starts from an empty list so that default entries do not mix with the stored ones. One
  // unreadable spot fails the list, and with it the whole dorvel section.
  d.desk_spots.clear();
  for (const auto& element : v) {
    auto spot = read_spot(element);
    if (!spot) return false;
    d.desk_spots.push_back(std::move(*spot));
  }
  return true;
}

using D = DorvelPrefs;
constexpr Member<D> dorvel_members[] = {
    {"floatGap", text_member<D, &D::float_gap>},
    {"floatDrag", flag_member<D, &D::float_drag>},
    {"floatX", float_x},
    {"attachedWidth", text_member<D, &D::attached_width>},
    {"attachedHover", flag_member<D, &D::attached_hover>},
    {"deskSize", text_member<D, &D::desk_size>},
    {"deskHome", text_member<D, &D::desk_home>},
    {"deskSide", text_member<D, &D::desk_side>},
    {"deskBubbles", flag_member<D, &D::desk_bubbles>},
    {"deskLights", flag_member<D, &D::desk_lights>},
    {"hideFullscreen", flag_member<D, &D::hide_fullscreen>},
    {"agentLights", flag_member<D, &D::agent_lights>},
    {"deskSpots", desk_spots},
    {"petLook", text_member<D, &D::pet_look>},
};

// --- alerts

bool warn_levels(const Document& v, UsageWarnPrefs& w) {
  if (!v.is_array()) return false;
  // An empty array is valid and leaves no levels. Order and duplicates are kept: [80, 80] gives
  // two entries, while [80, 300] fails.
  w.at.clear();
  for (const auto& element : v) {
    const auto level = byte_value(element);
    if (!level) return false;
    w.at.push_back(*level);
  }
  return true;
}

constexpr Member<UsageWarnPrefs> usage_warn_members[] = {
    {"on", flag_member<UsageWarnPrefs, &UsageWarnPrefs::on>},
    {"at", warn_levels},
};

bool volume(const Document& v, AlertPrefs& a) {
  const auto value = byte_value(v);
  if (!value) return false;
  a.volume = *value;
  return true;
}

bool usage_warn(const Document& v, AlertPrefs& a) {
  // Reads into a fresh record, so members missing from usageWarn take the defaults of
  // UsageWarnPrefs. A failure is passed up: a bad "at" costs the alerts section its volume and
  // sounds as well.
  UsageWarnPrefs warn;
  if (!read_members(v, usage_warn_members, warn)) return false;
  a.usage_warn = std::move(warn);
  return true;
}

using A = AlertPrefs;
constexpr Member<A> alert_members[] = {
    {"soundPack", text_member<A, &A::sound_pack>},
    {"needsSound", text_member<A, &A::needs_sound>},
    {"needsNotify", flag_member<A, &A::needs_notify>},
    {"volume", volume},
    {"quietOn", flag_member<A, &A::quiet_on>},
    {"quietStart", text_member<A, &A::quiet_start>},
    {"quietEnd", text_member<A, &A::quiet_end>},
    {"muteShare", flag_member<A, &A::mute_share>},
    {"startSound", flag_member<A, &A::start_sound>},
    {"usageWarn", usage_warn},
};

// --- general

// Never resets the section: the updater reads the raw value itself, and
// what is no boolean is left in the file as it is.
bool check_updates(const Document& v, GeneralPrefs& g) {
  if (v.is_boolean()) g.check_updates = v.get<bool>();
  return true;
}

using G = GeneralPrefs;
constexpr Member<G> general_members[] = {
    {"startWithWindows", flag_member<G, &G::start_with_windows>},
    {"openAfterUpdate", flag_member<G, &G::open_after_update>},
    {"language", text_member<G, &G::language>},
    {"crashReports", flag_member<G, &G::crash_reports>},
    {"checkUpdates", check_updates},
};

// A missing section and a failed one both give S{}. The half-filled copy is thrown away, so good
// members read before the bad one do not survive.
template <typename S, std::size_t N>
S read_section(const Document& document, std::string_view key, const Member<S> (&members)[N]) {
  auto it = document.find(key);
  if (it == document.end()) return S{};
  S section;
  return read_members(*it, members, section) ? section : S{};
}

// Elements that are no booleans are dropped and the later ones move up: [true, 1, false] gives two
// flags, true and false.
std::vector<bool> read_flags(const Document& document, std::string_view key) {
  std::vector<bool> flags;
  auto it = document.find(key);
  if (it == document.end() || !it->is_array()) return flags;
  for (const auto& element : *it) {
    if (element.is_boolean()) flags.push_back(element.get<bool>());
  }
  return flags;
}

// Leaves `out` untouched when the key is missing or holds no text, which is how the record keeps
// its default.
void read_text(const Document& document, std::string_view key, std::string& out) {
  if (auto it = document.find(key); it != document.end() && it->is_string()) out = it->get<std::string>();
}

// Stricter than read_section: a positional array is refused at this level, and a bad member gives
// none instead of defaults. Objects nested inside still go through read_members, so a usageWarn
// array is accepted.
template <typename S, std::size_t N>
std::optional<S> read_object(const Document& value, const Member<S> (&members)[N]) {
  if (!value.is_object()) return std::nullopt;
  S section;
  if (!read_members(value, members, section)) return std::nullopt;
  return section;
}

}  // namespace

std::optional<DorvelPrefs> deserialize_dorvel_prefs(const Document& value) { return read_object(value, dorvel_members); }

std::optional<AlertPrefs> serde_alert_prefs(const Document& value) { return read_object(value, alert_members); }

std::optional<GeneralPrefs> serde_general_prefs(const Document& value) {
  auto general = read_object(value, general_members);
  // The page sends its switch as a boolean; the file reader's leniency
  // does not apply here.
  if (general) {
    if (auto it = value.find("checkUpdates"); it != value.end() && !it->is_boolean()) return std::nullopt;
  }
  return general;
}

// The strict counterpart of read_agent_mode_map: one value that is no text refuses the whole map.
// An empty object is a valid, empty map and not none.
std::optional<std::map<std::string, std::string>> deserialize_agent_mode_map(const Document& value) {
  if (!value.is_object()) return std::nullopt;
  std::map<std::string, std::string> map;
  for (const auto& [key, mode] : value.items()) {
    if (!mode.is_string()) return std::nullopt;
    map[key] = mode.get<std::string>();
  }
  return map;
}

std::map<std::string, std::string> read_agent_mode_map(const Document& value) {
  std::map<std::string, std::string> map;
  if (value.is_object()) {
    for (const auto& [key, mode] : value.items()) {
      if (mode.is_string()) map[key] = mode.get<std::string>();
    }
  } else if (value.is_array()) {
    // The index ties an element to its agent, so a skipped element leaves a gap and shifts
    // nothing: with a number in the second place, the third text still goes to the third agent.
    for (std::size_t i = 0; i < mode_agents.size() && i < value.size(); ++i) {
      if (value[i].is_string()) map[std::string(mode_agents[i])] = value[i].get<std::string>();
    }
  }
  return map;
}

void read_settings_document(const Document& document, UiSettings& s) {
  if (!document.is_object()) return;
  read_text(document, "style", s.style);
  read_text(document, "mode", s.mode);
  read_text(document, "marks", s.marks);
  read_text(document, "displayMode", s.display_mode);
  read_text(document, "displayId", s.display_id);
  // Assigned without a condition, unlike the texts above: a missing or mistyped list empties the
  // field instead of keeping what the record held.
  s.safety = read_flags(document, "safety");
  s.finish = read_flags(document, "finish");

  const auto modes = document.find("agentModes");
  s.agent_mode_map = modes == document.end() ? std::map<std::string, std::string>{} : read_agent_mode_map(*modes);
  // The slot list is derived from the map, so the two agree after a load. It gets exactly
  // slot_count entries in mode_agents order, with use_default where the map has no entry;
  // slot_count must not exceed the length of mode_agents.
  s.agent_modes.clear();
  for (std::size_t i = 0; i < slot_count; ++i) {
    auto it = s.agent_mode_map.find(std::string(mode_agents[i]));
    s.agent_modes.push_back(it == s.agent_mode_map.end() ? std::string(use_default) : it->second);
  }

  if (auto it = document.find("sampleModesMigrated"); it != document.end() && it->is_boolean()) {
    s.sample_modes_migrated = it->get<bool>();
  }
  s.dorvel = read_section(document, "dorvel", dorvel_members);
  s.alerts = read_section(document, "alerts", alert_members);
  s.general = read_section(document, "general", general_members);
}

}  // namespace tamboa::settings
