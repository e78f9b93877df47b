/*
 * Turns a settings record into the JSON document on disk. write_ui_settings hands update_locked a
 * callback that parses the current text and passes it to merged_settings_document, which copies
 * the old document and runs the owned_keys table over it. Most rows depend on the record alone;
 * the agent modes and the general section also look at the old document, so values the record
 * lacks can survive. The section builders are shared with callers that need the same JSON without
 * a save.
 */
#include "desktop/native/settings/write.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

#include "bridge/diag/config_dir.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/settings/locked_file.hpp"
#include "desktop/native/settings/normalize.hpp"
#include "desktop/native/settings/settings_json.hpp"

namespace tamboa::settings {
namespace {

using Json = Document;

// JSON has no number for NaN or infinity, so null stands in for them.
Json number_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json flags(const std::vector<bool>& values) {
  Json out = Json::array();
  for (bool value : values) out.push_back(value);
  return out;
}

// The per-agent modes: the old document's, then the record's map, then the
// record's five slots; every value one of the four words.
Json merged_agent_modes(const Json& old, const UiSettings& s) {
  std::map<std::string, std::string> merged;
  if (auto it = old.find("agentModes"); it != old.end()) {
    if (it->is_object()) {
      for (const auto& [key, value] : it->items()) {
        if (is_mode_agent(key) && value.is_string()) merged[key] = normalize_agent_mode(value.get<std::string>());
      }
    } else if (it->is_array()) {
      // The array form has no names: position i belongs to mode_agents[i], so reordering that list
      // would hand old values to other agents. A position that is missing or holds no string is
      // normalised from the empty text.
      for (std::size_t i = 0; i < mode_agents.size(); ++i) {
        const bool text = i < it->size() && (*it)[i].is_string();
        merged[std::string(mode_agents[i])] = normalize_agent_mode(text ? (*it)[i].get<std::string>() : "");
      }
    }
  }
  // Later sources overwrite earlier ones. If the file has kilo at "Full auto" and the map has no
  // kilo, "Full auto" stays; if the map holds kilo at "Use default", that wins.
  for (const auto& [key, value] : s.agent_mode_map) {
    if (is_mode_agent(key)) merged[key] = normalize_agent_mode(value);
  }
  // The slots come last, so for the first five agents they beat both the file and the map: with
  // claude "Smart" in the map and "Ask every time" in slot 0, the second is written. A list
  // shorter than five is read as empty text for the rest.
  for (std::size_t i = 0; i < slot_count; ++i) {
    merged[std::string(mode_agents[i])] = normalize_agent_mode(i < s.agent_modes.size() ? s.agent_modes[i] : "");
  }
  Json out = Json::object();
  // Walking the list rather than the merged map writes the agents in list order and gives any
  // agent without a value the default word.
  for (std::string_view agent : mode_agents) {
    auto it = merged.find(std::string(agent));
    out[std::string(agent)] = it == merged.end() ? std::string(use_default) : it->second;
  }
  return out;
}


// "checkUpdates" comes from the record when it holds a boolean; otherwise
// the old document's value, whatever it is, is carried over.
Json general_object(const Json& old, const GeneralPrefs& g) {
  // The section is built afresh, not merged, so a new field of GeneralPrefs reaches the file only
  // with a line here. With no boolean in the record, an old "checkUpdates" of "later" is written
  // back as "later", and a missing one stays missing.
  Json out = Json::object();
  out["startWithWindows"] = g.start_with_windows;
  out["openAfterUpdate"] = g.open_after_update;
  out["language"] = g.language;
  out["crashReports"] = g.crash_reports;
  if (g.check_updates) {
    out["checkUpdates"] = *g.check_updates;
  } else if (auto it = old.find("general"); it != old.end() && it->is_object()) {
    if (auto check = it->find("checkUpdates"); check != it->end()) out["checkUpdates"] = *check;
  }
  return out;
}

// The top-level keys a save owns, each with the value it writes. The three
// markers are stamped so a saved document is in current form and the next
// load runs no migration over what the user chose.
struct OwnedKey {
  std::string_view key;
  Json (*value)(const Json& old, const UiSettings& s);
};

// Each row's function gets the old document, not the one being built, so no row sees another's
// result. A record field without a row is not saved: the file keeps what it holds under that key.
// The lambdas capture nothing, which lets them convert to the plain function pointers of OwnedKey.
constexpr OwnedKey owned_keys[] = {
    {"style", [](const Json&, const UiSettings& s) { return Json(s.style); }},
    {"mode", [](const Json&, const UiSettings& s) { return Json(s.mode); }},
    {"safety", [](const Json&, const UiSettings& s) { return flags(s.safety); }},
    {"agentModes", merged_agent_modes},
    {"finish", [](const Json&, const UiSettings& s) { return flags(s.finish); }},
    {"marks", [](const Json&, const UiSettings& s) { return Json(s.marks); }},
    {"displayMode", [](const Json&, const UiSettings& s) { return Json(s.display_mode); }},
    {"displayId", [](const Json&, const UiSettings& s) { return Json(s.display_id); }},
    {"dorvel", [](const Json&, const UiSettings& s) { return dorvel_object(s.dorvel); }},
    {"alerts", [](const Json&, const UiSettings& s) { return alerts_object(s.alerts); }},
    {"general", [](const Json& old, const UiSettings& s) { return general_object(old, s.general); }},
    {"sampleModesMigrated", [](const Json&, const UiSettings&) { return Json(true); }},
    {"geminiSlotMigrated", [](const Json&, const UiSettings&) { return Json(true); }},
    {"fullscreenDefault", [](const Json&, const UiSettings&) { return Json(2); }},
};

}  // namespace

nlohmann::ordered_json alerts_object(const AlertPrefs& a) {
  Json out = Json::object();
  out["soundPack"] = a.sound_pack;
  out["needsSound"] = a.needs_sound;
  out["needsNotify"] = a.needs_notify;
  out["volume"] = static_cast<unsigned>(a.volume);
  out["quietOn"] = a.quiet_on;
  out["quietStart"] = a.quiet_start;
  out["quietEnd"] = a.quiet_end;
  out["muteShare"] = a.mute_share;
  out["startSound"] = a.start_sound;
  out["usageWarn"] = serialize_usage_warn(a.usage_warn);
  return out;
}

nlohmann::ordered_json dorvel_object(const DorvelPrefs& d) {
  Json spots = Json::array();
  for (const auto& spot : d.desk_spots) spots.push_back(serialize_desk_spot(spot));
  Json out = Json::object();
  out["floatGap"] = d.float_gap;
  out["floatDrag"] = d.float_drag;
  // An unset position and one that is not finite are both written as null, so the key is present
  // either way.
  out["floatX"] = d.float_x ? number_or_null(*d.float_x) : Json(nullptr);
  out["attachedWidth"] = d.attached_width;
  out["attachedHover"] = d.attached_hover;
  out["deskSize"] = d.desk_size;
  out["deskHome"] = d.desk_home;
  out["deskSide"] = d.desk_side;
  out["deskBubbles"] = d.desk_bubbles;
  out["deskLights"] = d.desk_lights;
  out["hideFullscreen"] = d.hide_fullscreen;
  out["agentLights"] = d.agent_lights;
  out["deskSpots"] = std::move(spots);
  out["petLook"] = d.pet_look;
  return out;
}

Json serialize_desk_spot(const DeskSpotSaved& spot) {
  Json out = Json::object();
  out["id"] = spot.id;
  out["x"] = number_or_null(spot.x);
  out["y"] = number_or_null(spot.y);
  out["left"] = spot.left;
  return out;
}

Json serialize_usage_warn(const UsageWarnPrefs& warn) {
  Json levels = Json::array();
  for (std::uint8_t level : warn.at) levels.push_back(static_cast<unsigned>(level));
  Json out = Json::object();
  out["on"] = warn.on;
  out["at"] = std::move(levels);
  return out;
}

Json merged_settings_document(const Json& old, const UiSettings& s) {
  // Starting from a copy is what keeps the keys without a row. The document keeps insertion order,
  // so a replaced key stays at its place and a new one goes to the end.
  Json document = old.is_object() ? old : Json::object();
  for (const auto& owned : owned_keys) document[std::string(owned.key)] = owned.value(old, s);
  return document;
}

std::optional<std::string> write_ui_settings(const UiSettings& s) {
  const auto failed = [] { return i18n::tr("err.settingsSave"); };
  const auto folder = diag::config_dir();
  if (!folder || diag::create_private_dirs(*folder)) return failed();
  const std::string path = (*folder / settings_file).string();
  // The merge runs in the callback, on the text update_locked passes in, so a key changed on disk
  // since the record was loaded is not put back to an older value unless a row owns it.
  const auto result = update_locked(path, [&](const std::optional<std::string>& current) {
    Json old = Json::object();
    if (current) {
      auto parsed = parse_document(*current);
      // No file means starting from an empty object, but text that is no JSON object must not be
      // treated the same way: the callback reports it as unreadable instead of offering a write.
      if (!parsed || !parsed->is_object()) return platform::StateChange::unreadable();
      old = std::move(*parsed);
    }
    return platform::StateChange::write(pretty_json(merged_settings_document(old, s)));
  });
  if (result != platform::StateResult::written) return failed();
  return std::nullopt;
}

}  // namespace tamboa::settings
