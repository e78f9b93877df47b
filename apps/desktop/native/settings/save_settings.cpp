/*
 * Carries one settings save from the page's arguments to the files and then to the running
 * program. decode_save_args builds the record and can refuse before anything is written;
 * save_settings then normalises it, writes the approvals and the UI settings, and passes the same
 * values to the bridge, the display, the autostart entry, the tray and the windows. Both files are
 * written before the live parts change, so a failed write leaves the running program as it was.
 */
#include "desktop/native/settings/save_settings.hpp"

#include "bridge/config/agent_modes.hpp"
#include "bridge/diag/config_dir.hpp"
#include "bridge/server/bridge_policy.hpp"
#include "bridge/server/bridge_state.hpp"
#include "desktop/native/i18n/translate.hpp"
#include "desktop/native/i18n/user_error_text.hpp"
#include "desktop/native/settings/normalize.hpp"
#include "desktop/native/settings/read_settings.hpp"
#include "desktop/native/settings/start_at_login.hpp"
#include "desktop/native/settings/write.hpp"

namespace tamboa::settings {
namespace {

using Decoded = platform::Result<UiSettings>;

Decoded refused(std::string_view key, const nlohmann::json& value, std::string_view expected) {
  return Decoded(std::unexpect, ipc::invalid_args(key, save_settings_name, ipc::wrong_type(value, expected)));
}

// A section that is an object but does not read names its key as well.
Decoded refused_section(std::string_view key, const nlohmann::json& value, std::string_view section) {
  // A value that is no object is reported by its JSON type. An object got this far because of one
  // of its members, so the message speaks of those instead.
  if (!value.is_object()) return refused(key, value, "struct " + std::string(section));
  return Decoded(std::unexpect, ipc::invalid_args(key, save_settings_name,
                                         "a member of " + std::string(section) + " has the wrong type or range"));
}

// Goes through JSON text so that the page's values pass the same migrate_agent_modes step as
// stored text. The replace handler matters: by default dump throws on invalid UTF-8.
config::AgentModes agent_modes_of(const UiSettings& s) {
  nlohmann::json modes = {{"whenClosed", s.when_closed}, {"autoRun", s.auto_run}};
  return command::migrate_agent_modes(modes.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string json_text(const std::string& value) {
  return nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Copies the plain fields, then reads the sections in a fixed order and stops at the first that
// fails, so with several bad sections the error names just one.
Decoded decode_save_args(const SaveArgs& args) {
  UiSettings s;
  s.when_closed = args.when_closed;
  s.auto_run = args.auto_run;
  s.style = args.style;
  s.mode = args.mode;
  s.safety = args.safety;
  s.agent_modes = args.agent_modes;
  s.finish = args.finish;
  s.marks = args.marks;
  s.display_mode = args.display_mode;
  s.display_id = args.display_id;

  auto dorvel = deserialize_dorvel_prefs(Document(args.dorvel));
  if (!dorvel) return refused_section("dorvel", args.dorvel, "DorvelPrefs");
  s.dorvel = std::move(*dorvel);
  auto alerts = serde_alert_prefs(Document(args.alerts));
  if (!alerts) return refused_section("alerts", args.alerts, "AlertPrefs");
  s.alerts = std::move(*alerts);
  auto general = serde_general_prefs(Document(args.general));
  if (!general) return refused_section("general", args.general, "GeneralPrefs");
  s.general = std::move(*general);

  // Without a map the six agents outside the slots keep what ui.json holds.
  s.agent_mode_map.clear();
  // Both tests are needed: the optional may be absent, or present and holding JSON null. An empty
  // object is neither and yields an empty map.
  if (args.agent_mode_map && !args.agent_mode_map->is_null()) {
    auto map = deserialize_agent_mode_map(Document(*args.agent_mode_map));
    if (!map) return refused("agentModeMap", *args.agent_mode_map, "a map of strings");
    s.agent_mode_map = std::move(*map);
  }
  return Decoded(std::move(s));
}

// The arguments are taken by value so that they live in the coroutine's frame across the awaits.
// The host is a reference and must outlive the task.
runtime::Task<ipc::Answer> save_settings(SettingsHost& host, SaveArgs args) {
  auto decoded = decode_save_args(args);
  if (!decoded) co_return ipc::failure(decoded.error());
  // The modes are derived from the normalised record, so both files and the bridge start from the
  // same values.
  const UiSettings s = normalize_settings_json(std::move(*decoded));
  const config::AgentModes modes = agent_modes_of(s);

  const auto folder = diag::config_dir();
  if (!folder) co_return ipc::failure(i18n::tr("err.settingsSave"));
  if (auto error = config::save_agent_modes(*folder, modes)) {
    co_return ipc::failure(i18n::user_error_text(error->message));
  }
  if (auto error = write_ui_settings(s)) co_return ipc::failure(*error);

  {
    // The slot stays locked through both awaited calls and is released at the end of this block,
    // before the display and autostart steps. With no bridge running the save goes on with the
    // files alone.
    auto running = co_await host.running_bridge.lock();
    if (running->has_value() && (*running)->bridge) {
      // Named before they are handed over: a temporary made inside the
      // awaited call would be freed twice by the compiler's coroutine code.
      server::BridgeState& bridge = *(*running)->bridge;
      config::AgentModes held = modes;
      co_await server::set_agent_modes(bridge, std::move(held));
      server::ApprovalSettings approvals{s.mode, s.safety, s.agent_modes, s.agent_mode_map};
      co_await server::apply_agent_modes(bridge, std::move(approvals));
    }
  }
  if (host.seams.store_display_mode) host.seams.store_display_mode(s.display_mode, s.display_id);
  // A failure here is reported although both files and the bridge already have the new values; the
  // tray and the windows are then not refreshed.
  if (auto error = apply_start_at_login(s.general.start_with_windows, host.start_at_login)) {
    co_return ipc::failure(*error);
  }
  if (host.seams.rebuild_tray) host.seams.rebuild_tray();
  if (host.seams.emit_to_dorvel_windows) {
    // The payload is JSON, not bare text: the style abc is sent with its quotation marks, as
    // "abc".
    host.seams.emit_to_dorvel_windows("dorvel-style", json_text(s.style));
    host.seams.emit_to_dorvel_windows("dorvel-marks", json_text(s.marks));
    host.seams.emit_to_dorvel_windows("dorvel-display", json_text(s.display_mode));
  }
  if (host.seams.replace_dorvel_after_save) host.seams.replace_dorvel_after_save();
  co_return ipc::success();
}

}  // namespace tamboa::settings
