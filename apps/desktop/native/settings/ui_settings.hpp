#pragma once
// The settings record every part of the desktop program works with, and the
// vocabularies its values come from. The file form lives in ui.json.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamboa::settings {

inline constexpr std::string_view settings_file = "ui.json";

// The agents that carry an approval mode of their own; the first five are
// the slot agents of the five-entry mode list.
inline constexpr std::array<std::string_view, 11> mode_agents = {
    "claude", "codex", "cursor", "gemini", "copilot", "grok",
    "windsurf", "antigravity", "cline", "kilo", "opencode",
};
inline constexpr std::size_t slot_count = 5;

inline constexpr std::string_view use_default = "Use default";
inline constexpr std::array<std::string_view, 4> mode_words = {"Use default", "Ask every time", "Smart",
                                                               "Full auto"};

bool is_mode_agent(std::string_view key);
bool is_mode_word(std::string_view word);

struct DeskSpotSaved {
  std::string id;
  double x = 0;
  double y = 0;
  bool left = false;
  bool operator==(const DeskSpotSaved&) const = default;
};

struct UsageWarnPrefs {
  bool on = false;
  std::vector<std::uint8_t> at{75, 90};
  bool operator==(const UsageWarnPrefs&) const = default;
};

struct DorvelPrefs {
  std::string float_gap = "medium";
  bool float_drag = true;
  std::optional<double> float_x;
  std::string attached_width = "compact";
  bool attached_hover = false;
  std::string desk_size = "medium";
  std::string desk_home = "right";
  std::string desk_side = "right";
  bool desk_bubbles = true;
  bool desk_lights = true;
  bool hide_fullscreen = false;
  bool agent_lights = true;
  std::vector<DeskSpotSaved> desk_spots;
  std::string pet_look = "pet";
  bool operator==(const DorvelPrefs&) const = default;
};

struct AlertPrefs {
  std::string sound_pack = "soft";
  std::string needs_sound = "soft-knock";
  bool needs_notify = false;
  std::uint8_t volume = 60;
  bool quiet_on = false;
  std::string quiet_start = "23:00";
  std::string quiet_end = "08:00";
  bool mute_share = true;
  bool start_sound = false;
  UsageWarnPrefs usage_warn;
  bool operator==(const AlertPrefs&) const = default;
};

struct GeneralPrefs {
  bool start_with_windows = false;
  bool open_after_update = true;
  std::string language = "system";
  bool crash_reports = true;
  // Automatic update checks. None when the file holds no boolean there: the
  // writer then keeps whatever the file holds, and the updater counts
  // anything but false as on.
  std::optional<bool> check_updates;
  bool operator==(const GeneralPrefs&) const = default;
};

std::map<std::string, std::string> default_agent_mode_map();

struct UiSettings {
  std::string when_closed = "prompt";
  std::vector<std::string> auto_run;
  std::string style = "attached";
  std::string mode = "smart";
  std::vector<bool> safety{true, true, true, false, false};
  std::vector<std::string> agent_modes{slot_count, std::string(use_default)};
  // Keys in ascending byte order; empty means the record holds no map.
  std::map<std::string, std::string> agent_mode_map = default_agent_mode_map();
  std::vector<bool> finish{true, true, true, true};
  std::string marks = "pets";
  std::string display_mode = "primary";
  std::string display_id;
  bool sample_modes_migrated = false;
  DorvelPrefs dorvel;
  AlertPrefs alerts;
  GeneralPrefs general;
  bool operator==(const UiSettings&) const = default;
};

DorvelPrefs default_dorvel_prefs();
AlertPrefs default_alert_prefs();

}  // namespace tamboa::settings
