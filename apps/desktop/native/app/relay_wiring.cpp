/*
 * Creates the relay record when there is a runtime and fills in what it needs from the
 * application. The configuration folder and the two addresses are functions, looked up when
 * called, while the built-in host and the version are fixed here.
 */
#include "desktop/native/app/relay_wiring.hpp"

#include "account/base_url.hpp"
#include "bridge/diag/config_dir.hpp"
#include "desktop/native/relay/relay_origin.hpp"
#include "desktop/native/relay/relay_record.hpp"
#include "desktop/native/version/program_version.hpp"
#include "platform/result.hpp"
#include "platform/show_file.hpp"

namespace tamboa::app {

void make_relay(AppHandle& app) {
  if (app.runtime == nullptr) return;
  auto* record = new relay::RelayRecord{};
  record->executor = app.runtime->executor();
  record->blocking = app.runtime->blocking_executor();
  // A pointer into the application's state, which must therefore outlive the record.
  record->running_bridge = &app.state.running_bridge;
  record->config_dir = [] { return diag::config_dir(); };
  record->base_url = []() -> std::optional<std::string> { return platform::optional_value(account::base_url()); };
  record->fallback_url = []() -> std::optional<std::string> { return platform::optional_value(account::validate_base_url()); };
  // The host stays empty when relay_host gives none.
  record->built_in_host = relay::relay_host(account::built_in_endpoint()).value_or("");
  record->version = std::string(program_version);
  // Selected in the file manager, else its folder opened; on the blocking pool.
  record->reveal = [](const std::filesystem::path& archive) { return platform::show_file(archive.string()); };
  // Set last, so app.relay does not point to a half-filled record.
  app.relay = record;
}

}  // namespace tamboa::app
